/*
 * Asks the kernel which user holds the other end of a socket and compares it with this process's
 * effective user; a failed query counts as a different user.
 */
#include "common/ipc/peer_credentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace ipc {

std::optional<uid_t> SystemPeerCredentials::PeerUser(int fd) const {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
    return std::nullopt;
  return cred.uid;
}

bool IsSameUser(const PeerCredentials& credentials, int fd) {
  const std::optional<uid_t> user = credentials.PeerUser(fd);
  return user && *user == ::geteuid();
}

}  // namespace ipc
