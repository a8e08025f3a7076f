/*
 * Checks that a SystemError keeps two things apart: a meaning, by which it compares, and the code
 * or refusal behind it, from which SystemErrorText takes its words. A table pairs errors built in
 * each of these ways, or from a bare meaning, with the text expected. Two plain tests then change
 * an error's meaning and put its reason at the end of a Status. The errno rows take their text
 * from strerror at run time, so they follow the C library in use.
 */
#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/status.h"

namespace {

// The reason is a std::string and not a pointer because strerror may reuse its buffer: three rows
// call it before any case runs, and a kept pointer could end up showing the last row's text.
struct ReasonCase {
  const char* name;
  SystemError error;
  std::string reason;
};

class Reason : public testing::TestWithParam<ReasonCase> {};

// errno in the C library's words; a Win32 code in the words Linux gives
// the same event; no code, or an unknown one, in the meaning's.
TEST_P(Reason, IsTheSystemsOwn) { EXPECT_EQ(SystemErrorText(GetParam().error).View(), GetParam().reason); }

// Win32 codes 32 and 5 share the meaning kAccessDenied but read differently, so the text must come
// from the code; 1234 falls back to the meaning and adds its number. GoogleTest builds the case
// names from the name field, which must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Errors, Reason,
    testing::Values(ReasonCase{"EPERM", SystemError::Posix(DosError::kAccessDenied, EPERM), std::strerror(EPERM)},
                    ReasonCase{"EIO", SystemError::Posix(DosError::kWriteFault, EIO), std::strerror(EIO)},
                    ReasonCase{"EFBIG", SystemError::Posix(DosError::kDiskFull, EFBIG), std::strerror(EFBIG)},
                    ReasonCase{"SharingViolation", SystemError::Windows(DosError::kAccessDenied, 32),
                               "in use by another process"},
                    ReasonCase{"AccessDenied", SystemError::Windows(DosError::kAccessDenied, 5), "Permission denied"},
                    ReasonCase{"FileTooLarge", SystemError::Windows(DosError::kDiskFull, 223), "File too large"},
                    ReasonCase{"UnknownWin32", SystemError::Windows(DosError::kGeneralFailure, 1234),
                               "General failure (Windows error 1234)"},
                    ReasonCase{"ForeignLink",
                               SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kForeignLink),
                               "a symbolic link of another user, to a directory that user does not own"},
                    ReasonCase{"ForeignFileLink",
                               SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kForeignFileLink),
                               "a symbolic link of another user, to a file that user does not own"},
                    ReasonCase{"ForeignProcLink",
                               SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kForeignProcLink),
                               "/proc is not the kernel's: a link through it led to another file"},
                    ReasonCase{"UnmappedOwner",
                               SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kUnmappedOwner),
                               "the directory's owner is not mapped in this user namespace"},
                    ReasonCase{"NoCode", DosError::kAccessDenied, "Permission denied"},
                    ReasonCase{"NoCodeDiskFull", DosError::kDiskFull, "No space left on device"}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

// The meaning picks the console line; the code only explains it, so a
// result compares by its meaning alone and keeps its code when it stands
// for something else.
TEST(SystemErrorTest, ComparesByMeaningAndKeepsItsCode) {
  const SystemError busy = SystemError::Posix(DosError::kGeneralFailure, EBUSY);
  EXPECT_TRUE(busy == DosError::kGeneralFailure);
  EXPECT_TRUE(busy != DosError::kNone);
  // Meaning gives back a new error and leaves the const one alone; the text below still has to be
  // that of EBUSY.
  const SystemError fault = busy.Meaning(DosError::kReadFault);
  EXPECT_TRUE(fault == DosError::kReadFault);
  EXPECT_EQ(SystemErrorText(fault).View(), std::strerror(EBUSY));
}

// However long the path, the reason ends the explanation.
TEST(SystemErrorTest, AFailureKeepsItsReasonAfterAnyPath) {
  // The path must be longer than DetailText::kMax for this to test the cut. The detail then fills
  // kMax exactly, with the dots taking the place of path characters and not of the reason.
  const std::string path(5000, 'p');
  const Status status = Status::Failure("Fatal Error", SystemError::Posix(DosError::kAccessDenied, EACCES), path);
  EXPECT_EQ(status.Detail().size(), DetailText::kMax);
  EXPECT_TRUE(status.Detail().ends_with(std::string("pp...: ") + std::strerror(EACCES))) << status.Detail();
  // A path that fits gets no dots: "p", a colon and a space, then the reason.
  const Status shortPath = Status::Failure("Fatal Error", SystemError::Posix(DosError::kAccessDenied, EACCES), "p");
  EXPECT_EQ(shortPath.Detail(), std::string("p: ") + std::strerror(EACCES));
}

}  // namespace
