/*
 * Turns a platform result into the one-line reason that a failure status puts after its path. The
 * choice goes by where the result's code came from: an errno is put to the C library, a Win32 code
 * is looked up in a fixed table, and a refusal by the platform itself has its own sentence. A
 * result without a code is worded from its MS-DOS meaning, which also serves as the start of the
 * text for a Win32 code the table lacks. Nothing is kept between calls, and the caller gets its
 * own bounded copy of the text.
 */
#include <cstring>
#include <string_view>

#include "platform/system_error.h"
#include "text/text_conversions.h"

namespace {

// What a meaning stands for where no system says more.
std::string_view DosErrorText(DosError error) {
  // There is no default label: a value without a case leaves the switch and gets the last return,
  // so the function always has an answer. The views returned are of string literals and stay valid
  // for the whole run.
  switch (error) {
    case DosError::kNone:
      return "Success";
    case DosError::kInvalidFunction:
      return "Operation not supported";
    case DosError::kFileNotFound:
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
  return "Unknown error";
}

// Win32 codes (winerror.h) and the words of the errno Linux gives for the
// same event, so that a reason reads alike on both systems.
struct WindowsReason {
  std::uint32_t code;
  // A view, not a copy, so an entry's text must outlive the table; string literals do.
  std::string_view text;
};
constexpr std::string_view kNoEntry = "No such file or directory";
constexpr std::string_view kInputOutput = "Input/output error";
// Searched from the top, and the first entry with the code wins, so a code should stand here once.
// The ascending order helps the reader only; the search does not need it. Each text must fit in a
// ReasonText, 80 characters.
constexpr WindowsReason kWindowsReasons[] = {
    {1, "Function not implemented"},              // ERROR_INVALID_FUNCTION
    {2, kNoEntry},                                // ERROR_FILE_NOT_FOUND
    {3, kNoEntry},                                // ERROR_PATH_NOT_FOUND
    {4, "Too many open files"},                   // ERROR_TOO_MANY_OPEN_FILES
    {5, "Permission denied"},                     // ERROR_ACCESS_DENIED
    {6, "Bad file descriptor"},                   // ERROR_INVALID_HANDLE
    {8, "Cannot allocate memory"},                // ERROR_NOT_ENOUGH_MEMORY
    {14, "Cannot allocate memory"},               // ERROR_OUTOFMEMORY
    {15, "No such device"},                       // ERROR_INVALID_DRIVE
    {17, "Invalid cross-device link"},            // ERROR_NOT_SAME_DEVICE
    {19, "Read-only file system"},                // ERROR_WRITE_PROTECT
    {21, "No medium found"},                      // ERROR_NOT_READY
    {23, kInputOutput},                           // ERROR_CRC
    {25, kInputOutput},                           // ERROR_SEEK
    {27, kInputOutput},                           // ERROR_SECTOR_NOT_FOUND
    {29, kInputOutput},                           // ERROR_WRITE_FAULT
    {30, kInputOutput},                           // ERROR_READ_FAULT
    {31, kInputOutput},                           // ERROR_GEN_FAILURE
    {32, "in use by another process"},            // ERROR_SHARING_VIOLATION
    {33, "Resource temporarily unavailable"},     // ERROR_LOCK_VIOLATION
    {39, "No space left on device"},              // ERROR_HANDLE_DISK_FULL
    {50, "Operation not supported"},              // ERROR_NOT_SUPPORTED
    {53, kNoEntry},                               // ERROR_BAD_NETPATH
    {67, kNoEntry},                               // ERROR_BAD_NET_NAME
    {80, "File exists"},                          // ERROR_FILE_EXISTS
    {87, "Invalid argument"},                     // ERROR_INVALID_PARAMETER
    {112, "No space left on device"},             // ERROR_DISK_FULL
    {123, "Invalid argument"},                    // ERROR_INVALID_NAME
    {145, "Directory not empty"},                 // ERROR_DIR_NOT_EMPTY
    {161, kNoEntry},                              // ERROR_BAD_PATHNAME
    {170, "Device or resource busy"},             // ERROR_BUSY
    {183, "File exists"},                         // ERROR_ALREADY_EXISTS
    {206, "File name too long"},                  // ERROR_FILENAME_EXCED_RANGE
    {223, "File too large"},                      // ERROR_FILE_TOO_LARGE
    {267, "Not a directory"},                     // ERROR_DIRECTORY
    {1117, kInputOutput},                         // ERROR_IO_DEVICE
    {1920, "Permission denied"},                  // ERROR_CANT_ACCESS_FILE
    {1921, "Too many levels of symbolic links"},  // ERROR_CANT_RESOLVE_FILENAME
};

ReasonText WindowsErrorText(const SystemError& error) {
  // A code in the table decides the text alone, whatever the MS-DOS meaning: code 5 given the
  // meaning kReadFault through Meaning() still reads "Permission denied".
  for (const WindowsReason& known : kWindowsReasons) {
    if (known.code == error.Code()) return ReasonText(known.text);
  }
  // The code at least, for whoever looks it up.
  ReasonText text(DosErrorText(error.Dos()));
  // For a code not in the table, say 1314 with the meaning kAccessDenied, the result is
  // "Permission denied (Windows error 1314)". The longest meaning has 32 characters, which leaves
  // room for this suffix within the 80.
  text.Append(" (Windows error ");
  text.Append(DecimalText(static_cast<std::int32_t>(error.Code())));
  text.Append(')');
  return text;
}

ReasonText RefusalText(SystemError::Refusal why) {
  switch (why) {
    // Shares the return after the switch, which thus also answers for a value that has no case. A
    // new refusal needs its own case here, or it is explained as a foreign directory link.
    case SystemError::Refusal::kForeignLink:
      break;
    case SystemError::Refusal::kForeignFileLink:
      return ReasonText("a symbolic link of another user, to a file that user does not own");
    case SystemError::Refusal::kNotRegularFile:
      return ReasonText("not a regular file");
    case SystemError::Refusal::kMoreThanOneLink:
      return ReasonText("a file with more than one link");
    case SystemError::Refusal::kForeignOwner:
      return ReasonText("owned by neither the directory's owner nor root");
    case SystemError::Refusal::kOwnerCannotRead:
      return ReasonText("a file the owner of its directory cannot read");
    case SystemError::Refusal::kForeignProcLink:
      return ReasonText("/proc is not the kernel's: a link through it led to another file");
    case SystemError::Refusal::kUnmappedOwner:
      return ReasonText("the directory's owner is not mapped in this user namespace");
  }
  return ReasonText("a symbolic link of another user, to a directory that user does not own");
}

}  // namespace

ReasonText SystemErrorText(const SystemError& error) {
  switch (error.Origin()) {
    case SystemError::Source::kPosix:
      // The program is one thread and copies the text at once.
      return ReasonText(std::strerror(static_cast<int>(error.Code())));  // NOLINT(concurrency-mt-unsafe)
    case SystemError::Source::kWindows:
      return WindowsErrorText(error);
    case SystemError::Source::kRefusal:
      // Undoes the cast in SystemError::Refused, which stores the refusal as a plain number.
      return RefusalText(static_cast<SystemError::Refusal>(error.Code()));
    case SystemError::Source::kNone:
      // A result made from a DosError alone ends here: the default error of Status::Failure,
      // kGeneralFailure, reads "General failure".
      break;
  }
  return ReasonText(DosErrorText(error.Dos()));
}
