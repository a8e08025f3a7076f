#pragma once

#include <cstdint>

#include "platform/dos_error.h"
#include "text/bounded_text.h"

// The result of every platform operation: what it means in the MS-DOS
// convention the logic speaks, which picks the console line, and the
// system's own code for it, which gives the explanation in the system's
// words. A result the platform decides itself, with no system call behind
// it (a name that can be no file), has no code. A result that is not
// looked at is a fault, so the compiler is asked to say so.
class [[nodiscard]] SystemError {
 public:
  // Whose code it is: errno, or a Win32 error code.
  enum class Source : std::uint8_t { kNone, kPosix, kWindows, kRefusal };
  // What the platform refuses on its own, with no system call failing.
  enum class Refusal : std::uint32_t {
    // A symbolic link followed as root that another user made, to a
    // directory that user does not own.
    kForeignLink = 1,
    // The same, to a file that user does not own.
    kForeignFileLink = 2,
    // A file that runs share, of another kind than a regular file.
    kNotRegularFile = 3,
    // The same, with more than one name: a write could reach another file.
    kMoreThanOneLink = 4,
    // The same, as root, owned by neither the directory's owner nor root.
    kForeignOwner = 5,
    // A file, opened by a privileged run, that the owner of its directory
    // could not read.
    kOwnerCannotRead = 6,
    // A file linked in through /proc/self/fd that turned out another: what
    // is mounted on /proc is not the kernel's.
    kForeignProcLink = 7,
    // An owner change as root, to an owner this user namespace gives no
    // number.
    kUnmappedOwner = 8,
  };

  constexpr SystemError(DosError dos = DosError::kNone) : dos_(dos) {}  // NOLINT: a result without a code
  static constexpr SystemError Posix(DosError dos, int code) {
    return SystemError(dos, Source::kPosix, static_cast<std::uint32_t>(code));
  }
  static constexpr SystemError Windows(DosError dos, std::uint32_t code) {
    return SystemError(dos, Source::kWindows, code);
  }
  static constexpr SystemError Refused(DosError dos, Refusal why) {
    return SystemError(dos, Source::kRefusal, static_cast<std::uint32_t>(why));
  }

  constexpr DosError Dos() const { return dos_; }
  constexpr Source Origin() const { return source_; }
  constexpr std::uint32_t Code() const { return code_; }
  constexpr bool Refuses(Refusal why) const {
    return source_ == Source::kRefusal && code_ == static_cast<std::uint32_t>(why);
  }
  // The same system error standing for something else in the logic's
  // convention (a listing that failed part-way is a read fault, whatever
  // the call said).
  constexpr SystemError Meaning(DosError dos) const { return SystemError(dos, source_, code_); }

  // Results are told apart by their meaning: the code only explains it.
  friend constexpr bool operator==(const SystemError& a, DosError b) { return a.dos_ == b; }

 private:
  constexpr SystemError(DosError dos, Source source, std::uint32_t code) : dos_(dos), source_(source), code_(code) {}

  DosError dos_;
  Source source_ = Source::kNone;
  std::uint32_t code_ = 0;
};

// The reason of an error in the system's words: the C library's text for
// errno; for a Win32 code the words Linux uses for the same event (a
// sharing violation is "in use by another process", as a lease broken
// there is); for no code, or one not known, the MS-DOS meaning's.
using ReasonText = BoundedText<80>;
ReasonText SystemErrorText(const SystemError& error);
