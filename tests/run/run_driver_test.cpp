#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/memory_platform.h"
#include "text/version.h"

namespace {

using Op = MemoryPlatform::Op;

// The version macro has to be a string literal, since it is joined to its neighbours at compile
// time.
constexpr std::string_view kBanner =
    "\r\n"
    "Vorquelin v" VORQUELIN_VERSION "; Copyright (c) 2026 The Vorquelin developers\r\n"
    "\r\n";
constexpr std::string_view kUsage =
    "Syntax/Usage: Vorquelin [Inbound Directory] </P>\r\n"
    "\r\n"
    "Inbound Directory is the directory where the RSP/BADREQ Files will be found.\r\n"
    "/P causes an Inbound Packet to be created, instead of a .MSG format Message.\r\n"
    "\r\n"
    "Square brackets indicate mandatory info.  Angle brackets indicate optionals.\r\n";
// The address also fixes the packet's name in packet mode: net 250 is 00FA and node 104 is 0068 in
// hex, which gives 00FA0068.PKT.
constexpr std::string_view kConfig = "SYSOP John Doe\r\nNETMAIL C:\\BT\\NETMAIL\r\nADDRESS 2:250/104\r\n";
// Ends in a space and takes 43 of the subject's 72 bytes, so 29 are left for the requester.
constexpr std::string_view kSubjectStart = "File Request Response Template Returned by ";

// Offset and width of the subject in a stored message's header.
constexpr std::size_t kSubjectOffset = 72;
// The field ends at byte 144, so a stored message shorter than that has no whole subject.
constexpr std::size_t kSubjectWidth = 72;

// A case's text as part of a test name: letters and digits kept, the rest "_".
std::string NameOf(std::string_view text) {
  std::string name;
  // The cast is needed because isalnum is undefined for a negative char. As an example,
  // "c:\mail\in\" becomes "c__mail_in_".
  for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// A mailer set up as in the examples: C:\BT holds Binkley.Cfg, the inbound
// and the netmail directory, and is the current directory.
class RunDriver : public testing::Test {
 protected:
  RunDriver() { SetUpMailer(dos); }

  static void SetUpMailer(MemoryPlatform& system) {
    system.SetCurrentDirectory("C:\\BT");
    system.AddFile("C:\\BT\\BINKLEY.CFG", kConfig);
    system.AddDirectory("C:\\BT\\INBOUND");
    system.AddDirectory("C:\\BT\\NETMAIL");
  }

  // The arguments are those after the program's name, so one element is the inbound directory
  // alone. Returns the run's exit code.
  int Run(std::vector<std::string> arguments) {
    dos.SetArguments(std::move(arguments));
    return RunVorquelin(dos);
  }

  // The console text after the banner, which every run prints first.
  std::string AfterBanner() const {
    const std::string& output = dos.Output();
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. Call
    // this after Run: output shorter than the banner makes the next substr throw.
    EXPECT_EQ(output.substr(0, kBanner.size()), kBanner);
    return output.substr(kBanner.size());
  }

  // The subject field of a stored message, NUL padding included.
  std::string SubjectOf(std::string_view message) const {
    const auto content = dos.FileContent(message);
    // A missing or short message gives a text that cannot equal a padded 72-byte subject, so the
    // caller's comparison fails instead of substr throwing.
    if (!content || content->size() < kSubjectOffset + kSubjectWidth) return "(no message)";
    return content->substr(kSubjectOffset, kSubjectWidth);
  }

  // Pads the expected text with NULs to the full width, so a comparison also catches stray bytes
  // after the text. With "250/3099" the text is 51 bytes and 21 NULs follow.
  static std::string Subject(std::string_view text) {
    std::string subject(text);
    subject.resize(kSubjectWidth, '\0');
    return subject;
  }

  // GoogleTest builds a new fixture for each test, so files, call counts and output start afresh.
  MemoryPlatform dos;
};

class WrongArgumentCount : public RunDriver, public testing::WithParamInterface<int> {};

TEST_P(WrongArgumentCount, ShowsUsageAndReadsNothing) {
  std::vector<std::string> arguments;
  // The first argument is a directory that exists, so a run that overlooked the surplus ones would
  // scan it and fail the checks below.
  for (int i = 0; i < GetParam(); ++i) arguments.push_back(i == 0 ? "C:\\BT\\INBOUND" : "X");
  EXPECT_EQ(Run(arguments), 0);
  EXPECT_EQ(AfterBanner(), kUsage);
  // No open at all means that not even the configuration file is read before the arguments are
  // counted.
  EXPECT_EQ(dos.Calls(Op::kOpen), 0);
  EXPECT_EQ(dos.Calls(Op::kSearch), 0);
}

// One and two arguments are the valid counts; these lie on both sides of them.
INSTANTIATE_TEST_SUITE_P(Counts, WrongArgumentCount, testing::Values(0, 3, 4));

// An empty inbound is no failure, so the exit code is 0. The text stays on the scan line, which
// only a found response file breaks off.
TEST_F(RunDriver, EmptyDirectoryEndsTheScanLineWithNoFilesFound) {
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), 0);
  EXPECT_EQ(AfterBanner(), "Scanning Directory: C:\\Bt\\Inbound..... No Files Found.\r\n");
}

// The claims a killed run left come from the same listing as the
// responses: a run reads the inbound directory once, whatever it holds,
// and still converts every claim, from its name or from where it is.
TEST_F(RunDriver, ListsTheInboundOnceWithOrWithoutClaimsLeft) {
  struct Case {
    const char* what;
    std::vector<const char*> files;  // in the inbound directory
    int messages;
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"a claim left", {".VQ-CLAIM-1.00FA0C1B.RSP"}, 1},
      {"a claim whose name is taken", {".VQ-CLAIM-2.00FA0C1B.RSP", "00FA0C1B.RSP"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform system;
    SetUpMailer(system);
    for (const char* file : c.files) system.AddFile(std::string("C:\\BT\\INBOUND\\") + file, "text");
    system.SetArguments({"C:\\BT\\INBOUND"});
    EXPECT_EQ(RunVorquelin(system), 0);
    EXPECT_EQ(system.Listings("C:\\BT\\INBOUND"), 1);
    EXPECT_TRUE(system.Names("C:\\BT\\INBOUND").empty());
    const std::vector<std::string> netmail = system.Names("C:\\BT\\NETMAIL");
    const auto message = [](const std::string& name) { return name.ends_with(".MSG"); };
    EXPECT_EQ(std::count_if(netmail.begin(), netmail.end(), message), c.messages);
  }
}

TEST_F(RunDriver, MissingDirectoryIsInvalidAndSkipsTheSecondPass) {
  EXPECT_EQ(Run({"C:\\BT\\MISSING"}), 1);
  EXPECT_EQ(AfterBanner(), "Scanning Directory: C:\\Bt\\Missing..... Invalid Directory.\r\n");
  // Reported like every other fatal line: with what failed and why.
  EXPECT_EQ(dos.ErrorOutput(), "vorquelin: C:\\BT\\MISSING: No such file or directory\n");
  // No search is made for either kind of file, so the missing directory is noticed before the
  // first pass, not by a search that fails.
  EXPECT_EQ(dos.Calls(Op::kSearch), 0);
}

struct DirectoryCase {
  const char* argument;
  const char* directory;  // as the scan line shows it
};

// GoogleTest finds this overload by the argument's type and prints the case with it; otherwise it
// would dump the struct's raw bytes, pointers included.
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << NameOf(c.argument); }

class InboundArgument : public RunDriver, public testing::WithParamInterface<DirectoryCase> {};

TEST_P(InboundArgument, IsExpandedAndDisplayCased) {
  dos.AddDirectory("C:\\MAIL\\IN");
  EXPECT_EQ(Run({GetParam().argument}), 0);
  EXPECT_EQ(AfterBanner(),
            std::string("Scanning Directory: ") + GetParam().directory + "..... No Files Found.\r\n");
}

// Relative forms start from C:\BT. In "..\..\..\mail\in" the first ".." reaches the root and the
// others stay there, which gives C:\Mail\In. A trailing backslash is dropped, even from the root,
// so "C:\" is shown as "C:".
INSTANTIATE_TEST_SUITE_P(Forms, InboundArgument,
                         testing::Values(DirectoryCase{"c:\\mail\\in\\", "C:\\Mail\\In"},
                                         DirectoryCase{"C:\\", "C:"},
                                         DirectoryCase{"inbound", "C:\\Bt\\Inbound"},
                                         DirectoryCase{".\\inbound\\", "C:\\Bt\\Inbound"},
                                         DirectoryCase{"..\\bt\\netmail\\..\\.\\inbound", "C:\\Bt\\Inbound"},
                                         DirectoryCase{"..\\..\\..\\mail\\in", "C:\\Mail\\In"},
                                         DirectoryCase{"\\mail\\in", "C:\\Mail\\In"}));

TEST_F(RunDriver, RootDirectoryIsSearchedWithABackslashAfterTheColon) {
  // The backslash matters because "C:00FA0C1B.RSP" would mean the drive's current directory,
  // C:\BT, where no such file exists.
  dos.AddFile("C:\\00FA0C1B.RSP", "Not here.\r\n");
  EXPECT_EQ(Run({"C:\\"}), 0);
  EXPECT_EQ(AfterBanner(),
            "Scanning Directory: C:..... \r\n\r\n"
            "Creating C:\\Bt\\Netmail\\1.Msg from C:\\00fa0c1b.Rsp\r\n");
  EXPECT_FALSE(dos.Exists("C:\\00FA0C1B.RSP"));
}

TEST_F(RunDriver, ResponseFileBecomesAMessageAndIsDeleted) {
  dos.AddFile("C:\\BT\\INBOUND\\00FA0C1B.RSP", "Sorry, no such file.\r\n");
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), 0);
  // Each part of a path is shown with its first character in upper case and the rest in lower
  // case. 00FA0C1B begins with a digit, so all its letters become small.
  EXPECT_EQ(AfterBanner(),
            "Scanning Directory: C:\\Bt\\Inbound..... \r\n\r\n"
            "Creating C:\\Bt\\Netmail\\1.Msg from C:\\Bt\\Inbound\\00fa0c1b.Rsp\r\n");
  EXPECT_FALSE(dos.Exists("C:\\BT\\INBOUND\\00FA0C1B.RSP"));
  const auto message = dos.FileContent("C:\\BT\\NETMAIL\\1.MSG");
  ASSERT_TRUE(message);
  EXPECT_NE(message->find("Sorry, no such file.\r\n"), std::string::npos);
  // Checked after a run that went well: the response, the message and the MSGID state must all
  // have been closed by its end.
  EXPECT_EQ(dos.OpenHandles(), 0);
}

TEST_F(RunDriver, SecondArgumentOfAnyTextSelectsPacketMode) {
  dos.AddFile("C:\\BT\\INBOUND\\00FA0C1B.RSP", "Sorry.\r\n");
  // "X" works just as "/P" does: the number of arguments picks the mode, not the text of the
  // second.
  EXPECT_EQ(Run({"C:\\BT\\INBOUND", "X"}), 0);
  EXPECT_EQ(AfterBanner(),
            "Scanning Directory: C:\\Bt\\Inbound..... \r\n\r\n"
            "Creating:  C:\\Bt\\Inbound\\00fa0068.Pkt\r\n"
            "  Adding:  C:\\Bt\\Inbound\\00fa0c1b.Rsp\r\n");
  EXPECT_TRUE(dos.Exists("C:\\BT\\INBOUND\\00FA0068.PKT"));
  // Only the MSGID state, which both modes share.
  EXPECT_EQ(dos.Names("C:\\BT\\NETMAIL"), std::vector<std::string>{".VQ-MSGID"});
  EXPECT_FALSE(dos.Exists("C:\\BT\\INBOUND\\00FA0C1B.RSP"));
}

struct RequesterCase {
  const char* name;
  const char* requester;
};

void PrintTo(const RequesterCase& c, std::ostream* os) { *os << NameOf(c.name); }

class Requester : public RunDriver, public testing::WithParamInterface<RequesterCase> {};

TEST_P(Requester, IsReadFromTheNameIntoTheSubject) {
  dos.AddFile(std::string("C:\\BT\\INBOUND\\") + GetParam().name, "Sorry.\r\n");
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), 0);
  EXPECT_EQ(SubjectOf("C:\\BT\\NETMAIL\\1.MSG"), Subject(std::string(kSubjectStart) + GetParam().requester));
  EXPECT_TRUE(dos.Names("C:\\BT\\INBOUND").empty());
}

// The name is read as two groups of four hex digits, each a signed 16-bit number: 00FA and 0C1B
// give 250/3099, FFFF gives -1. At most five characters of a number are shown, so ABCD, which is
// -21555, appears as -2155, and 8000, which is -32768, as -3276. A group that is not four hex
// digits, such as EFGH, counts as 0, and so does a name as short as "12".
INSTANTIATE_TEST_SUITE_P(Names, Requester,
                         testing::Values(RequesterCase{"00FA0C1B.RSP", "250/3099"},
                                         RequesterCase{"FFFF0001.RS0", "-1/1"},
                                         RequesterCase{"ABCDEFGH.RSP", "-2155/0"},
                                         RequesterCase{"8000FFFF.RSP", "-3276/-1"},
                                         RequesterCase{"12.RSP", "0/0"},
                                         RequesterCase{"00010002.RS", "1/2"}));

TEST_F(RunDriver, BadRequestAloneContinuesTheScanLine) {
  dos.AddFile("C:\\BT\\INBOUND\\BADREQ.TXT", "Bad request.\r\n");
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), 0);
  // Without a response file the blank line after the dots is missing, so the first bad request is
  // announced on the scan line itself.
  EXPECT_EQ(AfterBanner(),
            "Scanning Directory: C:\\Bt\\Inbound..... "
            "Creating C:\\Bt\\Netmail\\1.Msg from C:\\Bt\\Inbound\\Badreq.Txt\r\n");
  // This file name holds no address, so the subject ends in a fixed word.
  EXPECT_EQ(SubjectOf("C:\\BT\\NETMAIL\\1.MSG"), Subject(std::string(kSubjectStart) + "FrontDoor"));
}

TEST_F(RunDriver, EveryResponseFileComesBeforeTheBadRequests) {
  // The bad requests are added first, so their place at the end comes from the run and not from
  // the order of creation. RS and RS1 are taken as RSP is, and TX as TXT is, but RSPX is one
  // letter too long and README.TXT has the wrong name.
  for (const char* name : {"BADREQ.TX", "BADREQ.TXT", "00000001.RS", "ZZZZZZZZ.RS1", "README.TXT", "X.RSPX"}) {
    dos.AddFile(std::string("C:\\BT\\INBOUND\\") + name, "Text.\r\n");
  }
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), 0);
  EXPECT_EQ(AfterBanner(),
            "Scanning Directory: C:\\Bt\\Inbound..... \r\n\r\n"
            "Creating C:\\Bt\\Netmail\\1.Msg from C:\\Bt\\Inbound\\00000001.Rs\r\n"
            "Creating C:\\Bt\\Netmail\\2.Msg from C:\\Bt\\Inbound\\Zzzzzzzz.Rs1\r\n"
            "Creating C:\\Bt\\Netmail\\3.Msg from C:\\Bt\\Inbound\\Badreq.Tx\r\n"
            "Creating C:\\Bt\\Netmail\\4.Msg from C:\\Bt\\Inbound\\Badreq.Txt\r\n");
  EXPECT_EQ(dos.Names("C:\\BT\\INBOUND"), (std::vector<std::string>{"README.TXT", "X.RSPX"}));
}

// A read-only response would stop every run: it is left alone, named on
// standard error, and the others are converted, their numbers in order.
TEST_F(RunDriver, ReadOnlyResponseFileIsLeftAloneAndTheLaterOnesConverted) {
  dos.AddFile("C:\\BT\\INBOUND\\00000001.RSP", "First.\r\n");
  dos.AddFile("C:\\BT\\INBOUND\\00000002.RSP", "Second.\r\n", MemoryPlatform::kReadOnly);
  dos.AddFile("C:\\BT\\INBOUND\\00000003.RSP", "Third.\r\n");
  dos.AddFile("C:\\BT\\INBOUND\\BADREQ.TXT", "Bad.\r\n");
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), 0);
  EXPECT_EQ(AfterBanner(),
            "Scanning Directory: C:\\Bt\\Inbound..... \r\n\r\n"
            "Creating C:\\Bt\\Netmail\\1.Msg from C:\\Bt\\Inbound\\00000001.Rsp\r\n"
            "Creating C:\\Bt\\Netmail\\2.Msg from C:\\Bt\\Inbound\\00000003.Rsp\r\n"
            "Creating C:\\Bt\\Netmail\\3.Msg from C:\\Bt\\Inbound\\Badreq.Txt\r\n");
  EXPECT_EQ(dos.ErrorOutput(),
            "vorquelin: C:\\BT\\INBOUND\\00000002.RSP: cannot be opened for reading and writing (Permission denied), "
            "left where it is\n");
  EXPECT_EQ(dos.Names("C:\\BT\\INBOUND"), (std::vector<std::string>{"00000002.RSP"}));
  EXPECT_EQ(dos.Names("C:\\BT\\NETMAIL"), (std::vector<std::string>{".VQ-MSGID", "1.MSG", "2.MSG", "3.MSG"}));
}

// A number held by something that is no message ends the run there: the
// messages before it are announced and kept, the one that gets no name is
// never announced, and its response and the later ones stay.
TEST_F(RunDriver, ANumberHeldByADirectoryEndsTheRunUnannounced) {
  dos.AddDirectory("C:\\BT\\NETMAIL\\2.MSG");
  for (const char* name : {"00000001.RSP", "00000002.RSP", "00000003.RSP"}) {
    dos.AddFile(std::string("C:\\BT\\INBOUND\\") + name, "Text.\r\n");
  }
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), 1);
  EXPECT_EQ(AfterBanner(),
            "Scanning Directory: C:\\Bt\\Inbound..... \r\n\r\n"
            "Creating C:\\Bt\\Netmail\\1.Msg from C:\\Bt\\Inbound\\00000001.Rsp\r\n"
            "Unable to Open MSG file 'C:\\Bt\\Netmail\\2.Msg' - Exit (1)\r\n");
  EXPECT_EQ(dos.Names("C:\\BT\\INBOUND"), (std::vector<std::string>{"00000002.RSP", "00000003.RSP"}));
  EXPECT_EQ(dos.Names("C:\\BT\\NETMAIL"), (std::vector<std::string>{".VQ-MSGID", "1.MSG", "2.MSG"}));
}

// Found and left alone, it still counts as found: the scan line is not
// followed by "No Files Found.".
TEST_F(RunDriver, ReadOnlyLoneBadRequestIsLeftAloneAfterTheScanLine) {
  dos.AddFile("C:\\BT\\INBOUND\\BADREQ.TXT", "Bad.\r\n", MemoryPlatform::kReadOnly);
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), 0);
  EXPECT_EQ(AfterBanner(), "Scanning Directory: C:\\Bt\\Inbound..... ");
  EXPECT_TRUE(dos.Exists("C:\\BT\\INBOUND\\BADREQ.TXT"));
}

struct ReleaseFailure {
  Op op;
  int nth;  // counted from the start of the run
  const char* line;
};

void PrintTo(const ReleaseFailure& c, std::ostream* os) { *os << (c.op == Op::kDelete ? "Delete" : "Close"); }

class ResponseRelease : public RunDriver, public testing::WithParamInterface<ReleaseFailure> {};

// The messages of a batch are in place before their responses are let go,
// so a failure there loses nothing: that response stays for a later run,
// every other one of the batch goes all the same, and the run says which.
TEST_P(ResponseRelease, FailureKeepsOnlyItsResponse) {
  dos.AddFile("C:\\BT\\INBOUND\\00000001.RSP", "First.\r\n");
  dos.AddFile("C:\\BT\\INBOUND\\00000002.RSP", "Second.\r\n");
  dos.FailCall(GetParam().op, GetParam().nth, DosError::kAccessDenied);
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), 1);
  EXPECT_EQ(AfterBanner(), std::string("Scanning Directory: C:\\Bt\\Inbound..... \r\n\r\n"
                                       "Creating C:\\Bt\\Netmail\\1.Msg from C:\\Bt\\Inbound\\00000001.Rsp\r\n"
                                       "Creating C:\\Bt\\Netmail\\2.Msg from C:\\Bt\\Inbound\\00000002.Rsp\r\n") +
                               GetParam().line + "\r\n");
  // With value_or a missing message fails the search, where dereferencing an empty optional would
  // be undefined.
  EXPECT_NE(dos.FileContent("C:\\BT\\NETMAIL\\1.MSG").value_or("").find("First.\r\n"), std::string::npos);
  EXPECT_NE(dos.FileContent("C:\\BT\\NETMAIL\\2.MSG").value_or("").find("Second.\r\n"), std::string::npos);
  // The response must be back under its own name; one left under a claim name would fail this
  // check.
  EXPECT_EQ(dos.Names("C:\\BT\\INBOUND"), std::vector<std::string>{"00000001.RSP"});
}

// Both cases strike the first response, so that the second shows whether the run goes on after the
// failure. A change in the order of closes or deletes moves the failure to another file, and the
// numbers must then follow.
INSTANTIATE_TEST_SUITE_P(
    Operations, ResponseRelease,
    testing::Values(
        ReleaseFailure{Op::kDelete, 1, "Unable to Delete Response file 'C:\\Bt\\Inbound\\00000001.Rsp' - Exit (1)"},
        // The configuration file and the two messages are closed first (the
        // MSGID state stays open to the run's end).
        ReleaseFailure{Op::kClose, 4, "Unable to Close Response file 'C:\\Bt\\Inbound\\00000001.Rsp' - Exit (1)"}));

// A batch's deletes are synced with the next batch's messages, the last
// batch's at the run's end; a failure of either sync ends the run as if
// it had been waited for alone: what was announced is in place, and the
// responses of no message that is not stay. The syncs of the directories
// are the new MSGID state's, then each batch's netmail and inbound.
TEST_F(RunDriver, AFailedSyncOfTheDeletesEndsTheRunAfterTheirBatch) {
  constexpr int kResponses = 66;
  const struct {
    int nth;
    int announced;
  } rows[] = {{3, 64}, {5, kResponses}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.nth);
    MemoryPlatform system;
    SetUpMailer(system);
    std::vector<std::string> names;
    std::string expected = "Scanning Directory: C:\\Bt\\Inbound..... \r\n\r\n";
    for (int i = 1; i <= kResponses; ++i) {
      char name[13];
      std::snprintf(name, sizeof name, "%08d.RSP", i);
      names.push_back(name);
      system.AddFile(std::string("C:\\BT\\INBOUND\\") + name, "Text.\r\n");
      if (i <= row.announced) {
        expected += "Creating C:\\Bt\\Netmail\\" + std::to_string(i) + ".Msg from C:\\Bt\\Inbound\\" +
                    std::string(name, 8) + ".Rsp\r\n";
      }
    }
    expected += "Unable to Write Directory 'C:\\Bt\\Inbound' - Exit (1)\r\n";
    system.FailCall(Op::kSyncDirectory, row.nth, DosError::kWriteFault);
    system.SetArguments({"C:\\BT\\INBOUND"});
    EXPECT_EQ(RunVorquelin(system), 1);
    EXPECT_EQ(system.Output().substr(kBanner.size()), expected);
    EXPECT_EQ(system.Names("C:\\BT\\INBOUND"), std::vector<std::string>(names.begin() + row.announced, names.end()));
    EXPECT_EQ(system.Names("C:\\BT\\NETMAIL").size(), static_cast<std::size_t>(row.announced) + 1);
  }
}

// "C:" and seven components: a directory of 66 characters leaves room for
// the longest response path, "\" and an 8.3 name in 79 characters.
TEST_F(RunDriver, InboundDirectoryOfLongestFittingLengthIsScanned) {
  const std::string directory = "C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFG.I";
  ASSERT_EQ(directory.size(), 66u);
  dos.AddFile(directory + "\\00FA0C1B.RSP", "Sorry.\r\n");
  EXPECT_EQ(Run({directory}), 0);
  EXPECT_TRUE(dos.Names(directory).empty());
  EXPECT_TRUE(dos.Exists("C:\\BT\\NETMAIL\\1.MSG"));
}

// One character more than the longest that fits: 67 and the 13 of "\" and an 8.3 name make 80,
// over the 79 allowed.
TEST_F(RunDriver, InboundDirectoryTooLongForItsResponsePathsIsRefusedBeforeAnySearch) {
  const std::string directory = "C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH.I";
  ASSERT_EQ(directory.size(), 67u);
  dos.AddFile(directory + "\\00FA0C1B.RSP", "Sorry.\r\n");
  EXPECT_EQ(Run({directory}), 1);
  // There is no scan line, because the length is checked before the scan is announced.
  EXPECT_EQ(AfterBanner(),
            "Inbound Directory too long "
            "'C:\\Abcdefgh\\Abcdefgh\\Abcdefgh\\Abcdefgh\\Abcdefgh\\Abcdefgh\\Abcdefgh.I' - Exit (1)\r\n");
  EXPECT_EQ(dos.Calls(Op::kSearch), 0);
  EXPECT_TRUE(dos.Exists(directory + "\\00FA0C1B.RSP"));
}

struct VariableCase {
  const char* name;
  int exitCode;
};

void PrintTo(const VariableCase& c, std::ostream* os) { *os << c.name; }

class BinkleyVariable : public RunDriver, public testing::WithParamInterface<VariableCase> {};

// Binkley.Cfg is only in C:\BT and the run starts elsewhere: the variable
// must lead there, and only its upper-case name counts.
TEST_P(BinkleyVariable, IsLookedUpUnderTheUpperCaseNameOnly) {
  dos.SetCurrentDirectory("C:\\WORK");
  dos.SetEnvironment(GetParam().name, "C:\\BT\\");
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), GetParam().exitCode);
  // Exit code 0 is possible only when the configuration was found, since C:\WORK holds none.
  if (GetParam().exitCode == 0) {
    EXPECT_EQ(AfterBanner(), "Scanning Directory: C:\\Bt\\Inbound..... No Files Found.\r\n");
  } else {
    EXPECT_EQ(AfterBanner(), "Unable to open Configuration File. - Exit (1)\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Names, BinkleyVariable,
                         testing::Values(VariableCase{"BINKLEY", 0}, VariableCase{"Binkley", 1},
                                         VariableCase{"binkley", 1}));

}  // namespace

namespace {

struct LockCase {
  const char* what;
  // Counts from the moment the run starts to wait, on the platform's own clock.
  int releasedAfter;  // seconds; negative: never
  int exitCode;
  const char* afterWaiting;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.what; }

class HeldInbound : public RunDriver, public testing::WithParamInterface<LockCase> {};

// Another run holds the inbound directory: this one says so once, waits,
// and either does its work or, after five minutes, leaves everything.
TEST_P(HeldInbound, WaitsForTheOtherRun) {
  dos.AddFile("C:\\BT\\INBOUND\\00FA0C1B.RSP", "Sorry.\r\n");
  dos.HoldLockElsewhere("C:\\BT\\INBOUND", GetParam().releasedAfter);
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), GetParam().exitCode);
  EXPECT_EQ(AfterBanner(), std::string("Waiting for another run in 'C:\\Bt\\Inbound'\r\n") + GetParam().afterWaiting);
  // The response is gone exactly when the run succeeded; a run that gives up waiting leaves it.
  EXPECT_EQ(dos.Exists("C:\\BT\\INBOUND\\00FA0C1B.RSP"), GetParam().exitCode != 0);
}

// 299 seconds is just inside the five minutes, which are 300. The held case shows no scan line, so
// the lock is taken before anything is scanned.
INSTANTIATE_TEST_SUITE_P(
    Holders, HeldInbound,
    testing::Values(LockCase{"released", 299, 0,
                             "Scanning Directory: C:\\Bt\\Inbound..... \r\n\r\n"
                             "Creating C:\\Bt\\Netmail\\1.Msg from C:\\Bt\\Inbound\\00fa0c1b.Rsp\r\n"},
                    LockCase{"held", -1, 1, "Inbound Directory locked by another run 'C:\\Bt\\Inbound' - Exit (1)\r\n"}));

// Another run holds the MSGID serials of the netmail directory (its
// inbound is another): this one says so before it waits, and claims no
// response meanwhile; after five minutes its serials come from the clock.
class HeldSerials : public RunDriver, public testing::WithParamInterface<int> {};

TEST_P(HeldSerials, WaitsForThemBeforeItClaims) {
  const int releasedAfter = GetParam();
  dos.AddFile("C:\\BT\\INBOUND\\00FA0C1B.RSP", "Sorry.\r\n");
  dos.AddFile("C:\\BT\\NETMAIL\\.VQ-MSGID", "25F22BC0\n", MemoryPlatform::kArchive | MemoryPlatform::kHidden);
  dos.HoldLockElsewhere("C:\\BT\\NETMAIL\\.VQ-MSGID", releasedAfter);
  // The inbound's lock, the state's at once, then the wait.
  std::vector<std::string> waitingWith;
  std::string shownBefore;
  dos.BeforeCall(MemoryPlatform::Op::kLock, 3, [&] {
    waitingWith = dos.Names("C:\\BT\\INBOUND");
    shownBefore = dos.Output();
  });
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), 0);
  const std::string waiting = "Waiting for another run's MSGID serials in 'C:\\Bt\\Netmail'\r\n";
  EXPECT_EQ(AfterBanner(), "Scanning Directory: C:\\Bt\\Inbound..... \r\n" + waiting +
                               "\r\n\r\nCreating C:\\Bt\\Netmail\\1.Msg from C:\\Bt\\Inbound\\00fa0c1b.Rsp\r\n");
  EXPECT_TRUE(shownBefore.ends_with(waiting)) << shownBefore;
  EXPECT_EQ(waitingWith, std::vector<std::string>{"00FA0C1B.RSP"});
  EXPECT_EQ(dos.ErrorOutput(), releasedAfter < 0 ? "vorquelin: C:\\BT\\NETMAIL\\.vq-msgid: locked by another run "
                                                   "for 5 minutes; MSGID serials from the clock alone\n"
                                                 : "");
  EXPECT_FALSE(dos.Exists("C:\\BT\\INBOUND\\00FA0C1B.RSP"));
}

// Let go after two minutes; held for ever.
INSTANTIATE_TEST_SUITE_P(Holders, HeldSerials, testing::Values(120, -1));

TEST_F(RunDriver, AFatalLineAlwaysEndsWithItsExitCode) {
  // Far too long for the line, so the text must be cut to make room for the exit code.
  const std::string directory = "C:\\" + std::string(300, 'A');
  EXPECT_EQ(Run({directory}), 1);
  const std::string output = AfterBanner();
  EXPECT_TRUE(output.ends_with("AAAA - Exit (1)\r\n")) << output;
  // The line is held to 255 characters, then CR and LF. " - Exit (1)" takes 11 of them, which
  // leaves 244 for the text before it.
  EXPECT_EQ(output.size(), 255u + 2);
}

// Only the first failure is the run's fatal line; one in the commit that
// follows it goes to standard error, and the exit code stays 1.
TEST_F(RunDriver, OneFatalLineWhateverFailsAfterIt) {
  dos.AddFile("C:\\BT\\INBOUND\\00FA0C1B.RSP", "first");
  dos.AddFile("C:\\BT\\INBOUND\\00FA0C1C.RSP", "second");
  // After Binkley.Cfg, the first response and the MSGID state.
  dos.FailCall(Op::kOpen, 4, SystemError::Posix(DosError::kTooManyOpenFiles, EMFILE));
  dos.FailCall(Op::kSync, 1, DosError::kWriteFault);
  EXPECT_EQ(Run({"C:\\BT\\INBOUND", "/P"}), 1);
  EXPECT_EQ(AfterBanner(),
            "Scanning Directory: C:\\Bt\\Inbound..... \r\n\r\n"
            "Creating:  C:\\Bt\\Inbound\\00fa0068.Pkt\r\n"
            "  Adding:  C:\\Bt\\Inbound\\00fa0c1b.Rsp\r\n"
            "Fatal Error - Exit (1)\r\n");
  EXPECT_EQ(dos.ErrorOutput(),
            "vorquelin: C:\\BT\\INBOUND\\00FA0C1C.RSP: Too many open files\n"
            "vorquelin: Unable to Write PKT file 'C:\\Bt\\Inbound\\00fa0068.Pkt'\n"
            "vorquelin: C:\\BT\\INBOUND\\00FA0068.PKT: Input/output error\n");
  EXPECT_TRUE(dos.Exists("C:\\BT\\INBOUND\\00FA0C1B.RSP"));
  EXPECT_TRUE(dos.Exists("C:\\BT\\INBOUND\\00FA0C1C.RSP"));
  EXPECT_FALSE(dos.Exists("C:\\BT\\INBOUND\\00FA0068.PKT"));
}

// A response the platform will not open for the inbound's owner is left
// where it is with its line, and the run goes on to the next.
TEST_F(RunDriver, AResponseTheInboundsOwnerCannotReadIsLeftAlone) {
  dos.AddFile("C:\\BT\\INBOUND\\00FA0C1B.RSP", "root's");
  dos.AddFile("C:\\BT\\INBOUND\\00FA0C1C.RSP", "Sorry.\r\n");
  // After Binkley.Cfg and the MSGID state.
  dos.FailCall(Op::kOpen, 3,
               SystemError::Refused(DosError::kAccessDenied, SystemError::Refusal::kOwnerCannotRead));
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), 0);
  EXPECT_EQ(AfterBanner(),
            "Scanning Directory: C:\\Bt\\Inbound..... \r\n\r\n"
            "Creating C:\\Bt\\Netmail\\1.Msg from C:\\Bt\\Inbound\\00fa0c1c.Rsp\r\n");
  EXPECT_EQ(dos.ErrorOutput(),
            "vorquelin: C:\\BT\\INBOUND\\00FA0C1B.RSP: a file the inbound directory's owner cannot read, left where "
            "it is\n");
  EXPECT_TRUE(dos.Exists("C:\\BT\\INBOUND\\00FA0C1B.RSP"));
  EXPECT_FALSE(dos.Exists("C:\\BT\\INBOUND\\00FA0C1C.RSP"));
}

struct ReasonCase {
  const char* name;
  SystemError error;
  // A string and not a pointer, because strerror may reuse its buffer and the cases below call it
  // more than once.
  std::string reason;
};

class SystemReason : public RunDriver, public testing::WithParamInterface<ReasonCase> {};

// The meaning of a failed sync picks the console line; standard error
// gives the system's own reason for it.
TEST_P(SystemReason, ExplainsTheConsoleLine) {
  dos.AddFile("C:\\BT\\INBOUND\\00FA0C1B.RSP", "Sorry.\r\n");
  dos.FailCall(Op::kSync, 1, GetParam().error);
  EXPECT_EQ(Run({"C:\\BT\\INBOUND"}), 1);
  // Begun and then failed, the message is announced as it would have been
  // made; it never gets its name.
  EXPECT_EQ(AfterBanner(),
            "Scanning Directory: C:\\Bt\\Inbound..... \r\n\r\n"
            "Creating C:\\Bt\\Netmail\\1.Msg from C:\\Bt\\Inbound\\00fa0c1b.Rsp\r\n"
            "Unable to Write MSG file 'C:\\Bt\\Netmail\\1.Msg' - Exit (1)\r\n");
  EXPECT_EQ(dos.Names("C:\\BT\\NETMAIL"), std::vector<std::string>{".VQ-MSGID"});
  EXPECT_EQ(dos.ErrorOutput(), "vorquelin: C:\\BT\\NETMAIL\\1.MSG: " + GetParam().reason + "\n");
}

// A POSIX code is explained by its own text, so EFBIG reads as a file too large although its
// meaning is a full disk. The Windows code has a fixed text, since strerror knows only errno
// values. Without a code the reason comes from the DosError alone.
INSTANTIATE_TEST_SUITE_P(
    Codes, SystemReason,
    testing::Values(ReasonCase{"FileSizeLimit", SystemError::Posix(DosError::kDiskFull, EFBIG), std::strerror(EFBIG)},
                    ReasonCase{"DeviceError", SystemError::Posix(DosError::kWriteFault, EIO), std::strerror(EIO)},
                    ReasonCase{"Win32FileTooLarge", SystemError::Windows(DosError::kDiskFull, 223), "File too large"},
                    ReasonCase{"NoCode", DosError::kDiskFull, "No space left on device"}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

}  // namespace
