#pragma once

#include <cstdint>

// The MS-DOS error codes: the meaning that every platform result (a
// SystemError) carries beside the system's own code, so that the logic
// sees one convention on both platforms. A code that is not looked at is
// a fault, so the compiler is asked to say so.
enum class [[nodiscard]] DosError : std::uint16_t {
  kNone = 0,
  kInvalidFunction = 1,  // the system offers no such operation here
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kNotEnoughMemory = 8,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNoMoreFiles = 18,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
  kLockViolation = 33,
  kDiskFull = 39,
  kFileExists = 80,
};
