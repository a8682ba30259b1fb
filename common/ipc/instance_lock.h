#pragma once
// A named single-instance lock: an advisory lock (flock) on a file of that name in the runtime
// folder. Held until Release or the end of the process (also when it is killed); never waited
// on, only tested. The file descriptor is not inherited by programs this process starts, so a
// database started by the player cannot keep the player's lock alive. The holder writes its
// process id into the file (see InstanceLockHolder). UI thread.
#include <QString>

namespace ipc {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  enum class Result {
    Acquired,      // this process is the first: it holds the lock now
    HeldElsewhere, // another running process holds it
    Failed,        // the lock file could not be used (runtime folder refused, ...)
  };
  Result TryAcquire(const QString& name, QString* error = nullptr);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace ipc
