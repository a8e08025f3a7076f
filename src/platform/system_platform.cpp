/*
 * Implements what the real systems share on top of a few system-specific primitives: argument
 * access, timed waits for locks and the search for a free temporary name. Both waits run through
 * one polling loop, which is given the single try to repeat.
 */
#include "platform/system_platform.h"

#include "platform/dos_names.h"

SystemPlatform::SystemPlatform(int argc, const char* const* argv, std::uint32_t process)
    : argc_(argc), argv_(argv), process_(process) {}

int SystemPlatform::ArgumentCount() const { return argc_ - 1; }

std::string_view SystemPlatform::Argument(int number) const {
  // Number 0, the program's own name, counts as out of range and gives an empty view.
  return number >= 1 && number < argc_ ? std::string_view(argv_[number]) : std::string_view();
}

template <typename Try>
SystemError SystemPlatform::PollForLock(int seconds, Try tryLock) {
  constexpr int kPollMilliseconds = 20;
  const std::int64_t start = MonotonicMilliseconds();
  const std::int64_t limit = static_cast<std::int64_t>(seconds) * 1000;
  for (;;) {
    const SystemError tried = tryLock();
    if (tried != DosError::kLockViolation) return tried;
    // Checked after a try, so zero seconds still means one attempt. The result carries no system
    // code, so its reason comes from the meaning.
    if (MonotonicMilliseconds() - start >= limit) return DosError::kLockViolation;
    Pause(kPollMilliseconds);
  }
}

SystemError SystemPlatform::WaitForLockDirectory(DirectoryHandle directory, int seconds) {
  return PollForLock(seconds, [&] { return TryLockDirectory(directory); });
}

SystemError SystemPlatform::LockFile(FileHandle file, int seconds) {
  return PollForLock(seconds, [&] { return TryLockFile(file); });
}

SystemError SystemPlatform::CreateTemporary(DirectoryHandle directory, FileHandle& file, TemporaryName& name) {
  // Names taken, or removed by another run's cleaner between create and
  // hold, are passed over; so many in a row means something else is wrong.
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The counter advances even when the try fails, so a later call goes on from there.
    name = TemporaryFileName(process_, nextTemporary_++);
    const SystemError created = CreateNamedTemporary(directory, name, file);
    if (created != DosError::kFileExists) return created;
  }
  return DosError::kFileExists;
}
