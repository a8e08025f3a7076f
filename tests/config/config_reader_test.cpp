/*
 * Checks ReadMailerConfig against files laid out on an in-memory platform: which file it opens,
 * how it splits the content into lines and values, and which fatal line a failure gives. The
 * reader reports failure through its Status, which FatalLineOf turns into the console line to
 * compare, while the platform must show no output and no open handle. Tests of a single read share
 * the fixture's platform, buffer and config. Tests that loop over cases build a new platform for
 * each, so no file or planned failure carries over.
 */
#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/memory_platform.h"
#include "support/status_line.h"
#include "text/text_conversions.h"

namespace {

using namespace std::string_literals;

constexpr const char* kMinimal = "ADDRESS 2:250/104\r\nNETMAIL C:\\BT\\NETMAIL\r\n";
// The path is in display case, and it is C:\Bt only because the tests that compare with these
// lines make C:\BT the current directory.
constexpr const char* kNoAddress =
    "Unable to find addressing information in 'C:\\Bt\\Binkley.Cfg' file, aborting - Exit (1)\r\n";
constexpr const char* kNoNetmail =
    "Unable to find netmail information in 'C:\\Bt\\Binkley.Cfg' file, aborting - Exit (1)\r\n";
constexpr const char* kCannotOpen = "Unable to open Configuration File. - Exit (1)\r\n";

class ConfigReader : public testing::Test {
 protected:
  ConfigReader() { dos.SetCurrentDirectory("C:\\BT"); }

  // The braces carry the value of BINKLEY and whether it was whole. A test that leaves both
  // members alone reads as if the variable were not set.
  Status Read() { return ReadMailerConfig(dos, {binkley, binkleyWhole}, buffer, config); }

  // A failure the run reports with exactly this console line, the reader
  // itself printing nothing, with the file closed again.
  void ExpectFatal(const Status& status, const std::string& line) {
    EXPECT_EQ(FatalLineOf(status), line);
    EXPECT_EQ(dos.Output(), "");
    EXPECT_EQ(dos.OpenHandles(), 0);
  }

  void ExpectRead(const Status& status) {
    EXPECT_EQ(FatalLineOf(status), "");
    EXPECT_EQ(dos.Output(), "");
    EXPECT_EQ(dos.OpenHandles(), 0);
  }

  MemoryPlatform dos;
  std::string binkley;
  bool binkleyWhole = true;
  // ReadErrorInTheSecondBufferEndsTheRun needs a file larger than this, and kBufferFiller is
  // measured against the same size in ReadIn, so the sizes must change together.
  std::array<std::uint8_t, 15360> buffer{};
  MailerConfig config;
};

// A read of the file with no BINKLEY set.
Status ReadIn(MemoryPlatform& dos, MailerConfig& config) {
  // This buffer is gone once the function returns, so the checks made on config afterwards need it
  // to hold its own copies of the values.
  std::array<std::uint8_t, 15360> buffer{};
  return ReadMailerConfig(dos, {}, buffer, config);
}

TEST_F(ConfigReader, ReadsTheFileInTheCurrentDirectory) {
  dos.AddFile("C:\\BT\\BINKLEY.CFG", "SYSOP John Doe\r\nNETMAIL c:\\bt\\netmail\\\r\nADDRESS 2:250/104\r\n");
  ExpectRead(Read());
  EXPECT_EQ(config.configPath.View(), "C:\\Bt\\Binkley.Cfg");
  // The name counts its closing NUL as a character, hence the s literal: a plain one would end at
  // the NUL when compared.
  EXPECT_EQ(config.sysopName.View(), "John Doe\0"s);
  // The directory is stored in upper case and without its closing backslash, unlike configPath,
  // which is in display case.
  EXPECT_EQ(config.netmailDir.View(), "C:\\BT\\NETMAIL");
  EXPECT_EQ(config.addressText.View(), "2:250/104");
  EXPECT_EQ(config.nodeText.View(), "104");
  EXPECT_EQ(config.originAddress.node, 104);
}

TEST_F(ConfigReader, EmptiesThePrivateNetFirst) {
  // kMinimal has no PRIVATENET line, so only the read itself can have emptied this value.
  config.privateNet.Assign("999");
  dos.AddFile("C:\\BT\\BINKLEY.CFG", kMinimal);
  ExpectRead(Read());
  EXPECT_EQ(config.privateNet.View(), "");
}

TEST_F(ConfigReader, SysopDefaultsWhenNoNameIsLeft) {
  // No SYSOP line, one without a name, and a blank one after a name: the last shows that a later
  // line wins even when it leaves nothing.
  for (const char* sysopLines : {"", "SYSOP\r\n", "SYSOP John\r\nSYSOP   \r\n"}) {
    SCOPED_TRACE(sysopLines);
    MemoryPlatform fresh;
    // No current directory is set for this platform, so the file is found only because a fresh one
    // starts in the root of C:.
    fresh.AddFile("C:\\BINKLEY.CFG", std::string(sysopLines) + kMinimal);
    MailerConfig read;
    EXPECT_TRUE(ReadIn(fresh, read).Ok());
    EXPECT_EQ(read.sysopName.View(), "Sysop\0"s);
  }
}

TEST_F(ConfigReader, SysopNameAlwaysEndsWithItsNul) {
  const std::string name36 = "Abcdefghij Klmnopqrst Uvwxyzabcd 123";
  // The names have 35, 36 and 44 characters. At most 35 are kept and the NUL makes 36, so all
  // three must end up the same.
  for (const std::string& name : {name36.substr(0, 35), name36, name36 + "and more"}) {
    SCOPED_TRACE(name);
    MemoryPlatform fresh;
    fresh.AddFile("C:\\BINKLEY.CFG", "SYSOP " + name + "\r\n" + kMinimal);
    MailerConfig read;
    EXPECT_TRUE(ReadIn(fresh, read).Ok());
    EXPECT_EQ(read.sysopName.View(), name36.substr(0, 35) + '\0');
  }
}

TEST_F(ConfigReader, PrivateNetAfterThePointAddressStillCounts) {
  // With a private net, 2:250/104.3 becomes net 31000, node 3: the point takes the place of the
  // node. PRIVATENET stands last, so this can be settled only after the whole file is read.
  dos.AddFile("C:\\BT\\BINKLEY.CFG", "ADDRESS 2:250/104.3\r\nNETMAIL C:\\M\r\nPRIVATENET 31000\r\n");
  ExpectRead(Read());
  EXPECT_EQ(config.netText.View(), "31000");
  EXPECT_EQ(config.originAddress.net, 31000);
  EXPECT_EQ(config.originAddress.node, 3);
}

// The root keeps its separator: without it no directory would be named.
TEST_F(ConfigReader, NetmailOfASingleSeparatorIsTheRoot) {
  dos.AddFile("C:\\BT\\BINKLEY.CFG", "ADDRESS 2:250/104\r\nNETMAIL \\\r\n");
  ExpectRead(Read());
  EXPECT_EQ(config.netmailDir.View(), "\\");
  EXPECT_EQ(config.netmailSpelt.View(), "\\");
}

// Line ends, Ctrl-Z and long lines, as the file holds them.
struct FileCase {
  const char* name;
  std::string content;
  std::string output;  // empty: read without a message
  std::string sysopName;
  std::string netmailDir;
  std::string addressText;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FileCase. It shows the case name in place of the raw bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ConfigFile : public testing::TestWithParam<FileCase> {};

TEST_P(ConfigFile, ReadsLineByLine) {
  const FileCase& c = GetParam();
  MemoryPlatform dos;
  dos.SetCurrentDirectory("C:\\BT");
  dos.AddFile("C:\\BT\\BINKLEY.CFG", c.content);
  MailerConfig config;
  EXPECT_EQ(FatalLineOf(ReadIn(dos, config)), c.output);
  EXPECT_EQ(dos.Output(), "");
  EXPECT_EQ(dos.OpenHandles(), 0);
  // The values are compared after a failed read too: in NoNetmail the address taken before the
  // failure stays in config.
  EXPECT_EQ(config.sysopName.View(), c.sysopName);
  EXPECT_EQ(config.netmailDir.View(), c.netmailDir);
  EXPECT_EQ(config.addressText.View(), c.addressText);
}

// A NETMAIL line whose value starts at character 125: of the value only the
// three characters up to the 127th count.
const std::string kLongNetmailLine = "NETMAIL" + std::string(117, ' ') + "C:\\MAILDIR" + std::string(200, 'X');
// A comment that fills the read buffer but one byte, so that its CR is the
// buffer's last byte and the LF comes with the next read.
const std::string kBufferFiller = ";" + std::string(15358, '-');

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigFile,
    testing::Values(
        FileCase{"CrLf", "SYSOP John\r\nADDRESS 2:250/104\r\nNETMAIL C:\\M\r\n", "", "John\0"s, "C:\\M", "2:250/104"},
        FileCase{"CrAlone", "SYSOP John\rADDRESS 2:250/104\rNETMAIL C:\\M\r", "", "John\0"s, "C:\\M", "2:250/104"},
        FileCase{"LastLineWithoutEnd", "ADDRESS 2:250/104\r\nNETMAIL C:\\M", "", "Sysop\0"s, "C:\\M", "2:250/104"},
        FileCase{"CrCrGivesAnEmptyLine", "ADDRESS 2:250/104\r\r\nNETMAIL C:\\M\r\n", "", "Sysop\0"s, "C:\\M",
                 "2:250/104"},
        FileCase{"LfAloneIsOneLongLine", "SYSOP Jo\nADDRESS 2:250/104\nNETMAIL C:\\M\n", kNoAddress,
                 "Jo\nADDRESS 2:250/104\nNETMAIL C:\\M\n\0"s, "", ""},
        FileCase{"LfAloneValueRunsOnAcrossLineFeeds", "ADDRESS 2:250/104\nNETMAIL C:\\M\n", kNoNetmail, "Sysop\0"s, "",
                 "2:250/104\nNETMAIL"},
        FileCase{"CtrlZEndsTheText", "ADDRESS 2:250/104\r\nNETMAIL C:\\M\r\n\x1ASYSOP Late\r\nNETMAIL C:\\N\r\n", "",
                 "Sysop\0"s, "C:\\M", "2:250/104"},
        FileCase{"CtrlZInsideALine", "ADDRESS 2:250/104\r\nNETMAIL C:\\M\x1A\\MORE\r\nSYSOP Late\r\n", "", "Sysop\0"s,
                 "C:\\M", "2:250/104"},
        FileCase{"CtrlZFirstIsAnEmptyFile",
                 "\x1A"
                 "ADDRESS 2:250/104\r\nNETMAIL C:\\M\r\n",
                 kNoAddress, "Sysop\0"s, "", ""},
        FileCase{"OnlyThe127FirstCharactersCount", kLongNetmailLine + "\r\nADDRESS 2:250/104\r\n", "", "Sysop\0"s,
                 "C:", "2:250/104"},
        FileCase{"LineEndAcrossTheReadBuffer", kBufferFiller + "\r\nADDRESS 2:250/104\r\nNETMAIL C:\\M\r\n", "",
                 "Sysop\0"s, "C:\\M", "2:250/104"},
        FileCase{"ByteOrderMarkFirstIsSkipped", "\xEF\xBB\xBFSYSOP John\r\nADDRESS 2:250/104\r\nNETMAIL C:\\M\r\n", "",
                 "John\0"s, "C:\\M", "2:250/104"},
        FileCase{"ByteOrderMarkLaterIsNot",
                 "SYSOP John\r\n\xEF\xBB\xBFSYSOP Jane\r\nADDRESS 2:250/104\r\nNETMAIL C:\\M\r\n", "", "John\0"s,
                 "C:\\M", "2:250/104"},
        FileCase{"HalfAByteOrderMarkIsNot", "\xEF\xBBSYSOP John\r\nADDRESS 2:250/104\r\nNETMAIL C:\\M\r\n", "",
                 "Sysop\0"s, "C:\\M", "2:250/104"},
        FileCase{"EmptyFile", "", kNoAddress, "Sysop\0"s, "", ""},
        FileCase{"CommentsOnly", "; Binkley.Cfg\r\n;ADDRESS 2:250/104\r\n;NETMAIL C:\\M\r\n", kNoAddress, "Sysop\0"s,
                 "", ""},
        FileCase{"NoNetmail", "ADDRESS 2:250/104\r\nNETMAIL\r\n", kNoNetmail, "Sysop\0"s, "", "2:250/104"},
        FileCase{"NeitherOnlyAddressReported", "SYSOP John\r\n", kNoAddress, "John\0"s, "", ""},
        FileCase{"BadAddress", "ADDRESS 250/104\r\nNETMAIL C:\\M\r\n",
                 "Bad Address in Config File (Zone) - Exit (1)\r\n", "Sysop\0"s, "C:\\M", "250/104"}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(ConfigReader, ReadsThroughTheBufferItIsGiven) {
  dos.AddFile("C:\\BT\\BINKLEY.CFG", kMinimal);
  ExpectRead(Read());
  const std::string start(reinterpret_cast<const char*>(buffer.data()), 7);
  EXPECT_EQ(start, "ADDRESS");
}

TEST_F(ConfigReader, ReadErrorAfterTheOpenEndsTheRun) {
  const struct {
    MemoryPlatform::Op op;
    int nth;
  } failures[] = {
      {MemoryPlatform::Op::kLineRead, 1}, {MemoryPlatform::Op::kLineRead, 2}, {MemoryPlatform::Op::kRead, 1}};
  for (const auto& failure : failures) {
    SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(failure.op) << " call " << failure.nth);
    MemoryPlatform fresh;
    fresh.SetCurrentDirectory("C:\\BT");
    fresh.AddFile("C:\\BT\\BINKLEY.CFG", kMinimal);
    // The nth call of one operation fails after the open has succeeded, so the message must name
    // the path and the handle must be closed on this early way out.
    fresh.FailCall(failure.op, failure.nth, DosError::kReadFault);
    MailerConfig read;
    EXPECT_EQ(FatalLineOf(ReadIn(fresh, read)), "Unable to Read Configuration File 'C:\\Bt\\Binkley.Cfg' - Exit (1)\r\n");
    EXPECT_EQ(fresh.OpenHandles(), 0);
  }
}

// The file was read whole and never written: a failed close loses nothing
// and silences nothing.
TEST_F(ConfigReader, AFailedCloseChangesNothing) {
  dos.AddFile("C:\\BT\\BINKLEY.CFG", kMinimal);
  dos.FailCall(MemoryPlatform::Op::kClose, 1, DosError::kWriteFault);
  // ExpectRead also wants no open handle, so the handle must count as released even though its
  // close reports an error.
  ExpectRead(Read());
  EXPECT_EQ(config.addressText.View(), "2:250/104");
}

// A read error in a later refill of the buffer, after some lines were taken.
TEST_F(ConfigReader, ReadErrorInTheSecondBufferEndsTheRun) {
  // The comment alone is longer than the 15360-byte buffer, so NETMAIL cannot be reached without
  // the second read. The read error must be reported, not the missing netmail value that follows
  // from it.
  dos.AddFile("C:\\BT\\BINKLEY.CFG", "ADDRESS 2:250/104\r\n" + std::string(20000, ';') + "\r\nNETMAIL C:\\M\r\n");
  dos.FailCall(MemoryPlatform::Op::kRead, 2, DosError::kReadFault);
  ExpectFatal(Read(), "Unable to Read Configuration File 'C:\\Bt\\Binkley.Cfg' - Exit (1)\r\n");
}

// Where the file is looked for.

struct LookUpCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // path, content
  std::string binkley;                                     // empty: not set
  std::string read;   // the file read, as shown; empty: the run ends
  std::string fatal;  // the line it ends with, when it does
};

// In the first row the current directory's file lacks NETMAIL and the run ends, although BINKLEY
// leads to a complete file: once a file is opened there is no second try. The value and the name
// are joined without a separator, so C:\MAILER leads to C:\MAILERBinkley.Cfg, which does not
// exist, and C:\MAILER\X finds XBINKLEY.CFG.
TEST(ConfigReaderLookUp, CurrentDirectoryFirstThenBinkleyJoinedAsItStands) {
  const std::string nothing = "; nothing here\r\n";
  const LookUpCase cases[] = {
      {"the current directory comes first, even with BINKLEY set",
       {{"C:\\BT\\BINKLEY.CFG", "ADDRESS 1:234/56\r\n"}, {"C:\\MAILER\\BINKLEY.CFG", kMinimal}},
       "C:\\MAILER\\", "", kNoNetmail},
      {"BINKLEY's directory with its backslash", {{"C:\\MAILER\\BINKLEY.CFG", nothing}}, "C:\\MAILER\\", "",
       "Unable to find addressing information in 'C:\\Mailer\\Binkley.Cfg' file, aborting - Exit (1)\r\n"},
      {"on another drive", {{"D:\\MAILER\\BINKLEY.CFG", kMinimal}}, "d:\\mailer\\", "D:\\Mailer\\Binkley.Cfg", ""},
      {"without its backslash, joined as it stands", {{"C:\\MAILER\\BINKLEY.CFG", kMinimal}}, "C:\\MAILER", "",
       kCannotOpen},
      {"the value and the name join with no separator", {{"C:\\MAILER\\XBINKLEY.CFG", kMinimal}}, "C:\\MAILER\\X",
       "C:\\Mailer\\Xbinkley.Cfg", ""},
      {"relative, against the current directory", {{"C:\\BT\\MAILER\\BINKLEY.CFG", kMinimal}}, "mailer\\",
       "C:\\Bt\\Mailer\\Binkley.Cfg", ""},
      {"neither found", {{"C:\\MAILER\\BINKLEY.CFG", kMinimal}}, "", "", kCannotOpen},
      {"BINKLEY naming nothing", {}, "C:\\MAILER\\", "", kCannotOpen},
  };
  for (const LookUpCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform dos;
    dos.SetCurrentDirectory("C:\\BT");
    for (const auto& [path, content] : c.files) dos.AddFile(path, content);
    std::array<std::uint8_t, 15360> buffer{};
    MailerConfig config;
    const Status status = ReadMailerConfig(dos, {c.binkley, true}, buffer, config);
    EXPECT_EQ(FatalLineOf(status), c.fatal);
    if (!c.read.empty()) {
      EXPECT_EQ(config.configPath.View(), c.read);
    }
    EXPECT_EQ(dos.Output(), "");
    EXPECT_EQ(dos.OpenHandles(), 0);
  }
}

TEST_F(ConfigReader, AnyFailureOfTheFirstOpenFallsBackToBinkley) {
  // This file has another address and no NETMAIL, so the checks below pass only if the second file
  // was read. The first open fails with access denied, which shows that the fallback is not
  // limited to a missing file.
  dos.AddFile("C:\\BT\\BINKLEY.CFG", "ADDRESS 1:234/56\r\n");
  dos.AddFile("C:\\MAILER\\BINKLEY.CFG", kMinimal);
  binkley = std::string("C:\\MAILER\\");
  dos.FailCall(MemoryPlatform::Op::kOpen, 1, DosError::kAccessDenied);
  ExpectRead(Read());
  EXPECT_EQ(config.configPath.View(), "C:\\Mailer\\Binkley.Cfg");
  EXPECT_EQ(config.addressText.View(), "2:250/104");
}

// A BINKLEY path that would be cut could open another file: the run stops,
// unless the file in the current directory makes BINKLEY unneeded.
TEST_F(ConfigReader, BinkleyPathTooLongIsRefused) {
  const std::string directory68 = "C:\\" + std::string(64, 'M') + "\\";  // 68 + 11 = 79: fits
  // 69 + 11 = 80, one more than PathText holds.
  const std::string directory69 = "C:\\" + std::string(65, 'M') + "\\";
  const struct {
    std::string binkley;
    bool whole;  // the variable fitted into 127 characters
    bool currentFile;
    // The expected outcome of the read, not the length of the path: it is true in the last two
    // rows, where the current directory's file is used and BINKLEY is never needed.
    bool fits;
  } rows[] = {
      {directory68, true, false, true},
      {directory69, true, false, false},
      {directory69, false, false, false},
      {"C:\\MAILER\\", false, false, false},
      {directory69, true, true, true},
      {"C:\\MAILER\\", false, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.binkley + (row.whole ? "" : " (cut)") + (row.currentFile ? " with C:\\BT\\BINKLEY.CFG" : ""));
    MemoryPlatform local;
    local.SetCurrentDirectory("C:\\BT");
    if (row.currentFile) local.AddFile("C:\\BT\\BINKLEY.CFG", kMinimal);
    local.AddFile(row.binkley + "BINKLEY.CFG", kMinimal);
    // Where a cut path would lead.
    local.AddFile((row.binkley + "BINKLEY.CFG").substr(0, PathText::kMax), kMinimal);
    std::array<std::uint8_t, 15360> buffer{};
    MailerConfig read;
    const Status status = ReadMailerConfig(local, {row.binkley, row.whole}, buffer, read);
    if (row.fits) {
      EXPECT_TRUE(status.Ok());
      continue;
    }
    // The message shows the joined path in full, even at 80 characters. A complete file also waits
    // at the cut path, so a reader that shortened the path would succeed and be caught here.
    EXPECT_EQ(FatalLineOf(status), "Configuration File Path too long '" +
                                  std::string(DisplayCase(row.binkley + "Binkley.Cfg")) + "' - Exit (1)\r\n");
    EXPECT_EQ(local.OpenHandles(), 0);
  }
}

}  // namespace
