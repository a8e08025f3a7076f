#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

// What the platforms of the real systems share: the command line, the
// polled wait for a directory's lock and the search for a free temporary
// name. Each system gives its clock, its pause and the create of one
// temporary.
class SystemPlatform : public Platform {
 public:
  int ArgumentCount() const final;
  std::string_view Argument(int number) const final;
  // Polled rather than blocking, so that the wait ends on time and a test
  // clock running fast shortens it.
  SystemError WaitForLockDirectory(DirectoryHandle directory, int seconds) final;
  SystemError LockFile(FileHandle file, int seconds) final;
  // Tries this process's temporary names in turn, never one twice.
  SystemError CreateTemporary(DirectoryHandle directory, FileHandle& file, TemporaryName& name) final;

 protected:
  // argv is main's, and outlives the platform.
  SystemPlatform(int argc, const char* const* argv, std::uint32_t process);

  // A clock that never goes back, in milliseconds from any start.
  virtual std::int64_t MonotonicMilliseconds() = 0;
  virtual void Pause(int milliseconds) = 0;
  // The lock of LockFile, at once: kLockViolation when another process
  // holds it.
  virtual SystemError TryLockFile(FileHandle file) = 0;
  // A new temporary of that name, held by this process. kFileExists when
  // the name is taken, or was taken away before it was held: the next name
  // is tried. Any other failure leaves nothing of it behind.
  virtual SystemError CreateNamedTemporary(DirectoryHandle directory, const TemporaryName& name, FileHandle& file) = 0;

 private:
  // Tries a lock until it is had or the seconds are over.
  template <typename Try>
  SystemError PollForLock(int seconds, Try tryLock);

  int argc_;
  const char* const* argv_;
  std::uint32_t process_;
  std::uint32_t nextTemporary_ = 0;
};
