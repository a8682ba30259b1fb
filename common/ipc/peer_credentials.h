#pragma once
// Who is at the other end of a local socket. The message layer talks only to peers of the same
// user; the check sits behind this interface so that a test can pretend a peer is someone else.
// Any thread.
#include <sys/types.h>

#include <optional>

namespace ipc {

class PeerCredentials {
 public:
  virtual ~PeerCredentials() = default;
  // The user id of the process at the other end of the connected socket `fd`; none when the
  // system cannot tell.
  virtual std::optional<uid_t> PeerUser(int fd) const = 0;
};

// The system's answer (SO_PEERCRED).
class SystemPeerCredentials : public PeerCredentials {
 public:
  std::optional<uid_t> PeerUser(int fd) const override;
};

// True when the peer of `fd` is this process's own user.
bool IsSameUser(const PeerCredentials& credentials, int fd);

}  // namespace ipc
