/*
 * Maps each error code to a fixed English phrase through one switch; the views returned point at
 * string literals, so they stay valid for the whole run.
 */
#include "platform/dos_error_text.h"

std::string_view DosErrorText(DosError error) {
  switch (error) {
    case DosError::kNone:
      return "Success";
    case DosError::kInvalidFunction:
      return "Operation not supported";
    case DosError::kFileNotFound:
      return "No such file or directory";
    case DosError::kPathNotFound:
      return "No such file or directory";
    case DosError::kTooManyOpenFiles:
      return "Too many open files";
    case DosError::kAccessDenied:
      return "Permission denied";
    case DosError::kInvalidHandle:
      return "Bad file descriptor";
    case DosError::kNotEnoughMemory:
      return "Cannot allocate memory";
    case DosError::kNoMoreFiles:
      return "No more files";
    case DosError::kWriteFault:
    case DosError::kReadFault:
      return "Input/output error";
    case DosError::kGeneralFailure:
      return "General failure";
    case DosError::kLockViolation:
      return "Resource temporarily unavailable";
    case DosError::kDiskFull:
      return "No space left on device";
    case DosError::kFileExists:
      return "File exists";
  }
  // Reached only by a value that is no enumerator, such as 7 cast to the type. With no default
  // label, a compiler can warn when a new enumerator lacks its text.
  return "Unknown error";
}
