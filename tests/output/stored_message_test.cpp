/*
 * Checks how responses become numbered message files in the netmail directory: the choice of the
 * next number by itself, the bytes of a message, the line ends of its body, and what remains after
 * failures. A test either hands the writer an opened response directly, or goes through a whole
 * run, which also deletes the responses it has stored. The failure tests lean on the order of the
 * steps: the message's bytes go to a temporary file, the serial state's write comes last, and a
 * move gives the message its number.
 */
#include "output/stored_message.h"

#include <gtest/gtest.h>

#include <span>

#include "text/version.h"
#include "text/text_conversions.h"
#include "support/writer_rig.h"

namespace {

// Unlike the tail of a packed message it has no (p). The body checks count it as 23 bytes, the NUL
// included: 19 fixed ones and a version of 4 characters.
constexpr std::string_view kTail = "\r--- Vorquelin v" VORQUELIN_VERSION " \r\0"sv;
constexpr std::string_view kMessage8 = "C:\\BT\\NETMAIL\\8.MSG";
constexpr std::string_view kMessage8Shown = "C:\\Bt\\Netmail\\8.Msg";

struct NetmailEntry {
  std::string name;
  std::uint8_t attributes = MemoryPlatform::kArchive;
};

// The expected value is the next number, one above the highest counted, and can be 32768, which 16
// signed bits would not hold.
struct NumberingCase {
  const char* what;
  bool directoryExists;
  std::vector<NetmailEntry> entries;
  std::int32_t expected;
};

// A name is read as leading blanks, at most one sign, then decimal digits or a $ with hexadecimal
// ones. Whatever does not fit this, is negative or lies above 32767 counts as 0 and cannot raise
// the result: 70000 gives 1, where cutting it to 16 bits would leave 4464 and give 4465. " +$A" is
// 10 and gives 11; "0012" is decimal in spite of its zeros and gives 13.
TEST(ListMessageNumbers, OneAboveTheHighestNumberedName) {
  constexpr std::uint8_t kHidden = MemoryPlatform::kHidden | MemoryPlatform::kArchive;
  const NumberingCase cases[] = {
      {"empty directory", true, {}, 1},
      {"gaps are not filled", true, {{"1.MSG"}, {"2.MSG"}, {"7.MSG"}}, 8},
      {"a name that is no number counts as 0", true, {{"NOTES.MSG"}}, 1},
      {"compared as numbers, not as names", true, {{"10.MSG"}, {"7.MSG"}}, 11},
      {"a later lower value changes nothing", true, {{"5.MSG"}, {"NOTES.MSG"}}, 6},
      {"leading zeros", true, {{"0012.MSG"}}, 13},
      {"hexadecimal after $", true, {{"$1F.MSG"}}, 32},
      {"a number above 32767 counts as 0", true, {{"70000.MSG"}}, 1},
      {"so does one that wraps in 16 bits", true, {{"99999.MSG"}, {"3.MSG"}}, 4},
      {"and one that wraps further", true, {{"99999999.MSG"}}, 1},
      {"a negative number counts as 0", true, {{"-5.MSG"}, {"2.MSG"}}, 3},
      {"one plus sign is taken", true, {{"+7.MSG"}}, 8},
      {"so are leading blanks", true, {{" 9.MSG"}, {" +$A.MSG"}}, 11},
      {"a second sign is not", true, {{"+-4.MSG"}, {"--4.MSG"}, {"++4.MSG"}}, 1},
      {"nor a blank after the sign", true, {{"+ 4.MSG"}}, 1},
      {"a sign and nothing more", true, {{"+.MSG"}, {"-$.MSG"}}, 1},
      {"the highest there is", true, {{"32767.MSG"}}, 32768},
      {"hexadecimal above 32767", true, {{"$8000.MSG"}}, 1},
      {"other extensions are not counted", true, {{"3.MSG"}, {"50.PKT"}, {"60"}}, 4},
      {"read-only messages count", true, {{"3.MSG"}, {"9.MSG", MemoryPlatform::kReadOnly}}, 10},
      {"a directory is not counted", true, {{"3.MSG"}, {"40.MSG", MemoryPlatform::kDirectory}}, 4},
      {"a hidden file is not counted", true, {{"3.MSG"}, {"40.MSG", kHidden}}, 4},
      {"a system file is not counted", true, {{"3.MSG"}, {"40.MSG", MemoryPlatform::kSystem}}, 4},
  };
  // 32768 is no error at this level: the listing reports it like any other result, and the writer
  // is the one to refuse it.
  for (const NumberingCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform dos;
    if (c.directoryExists) dos.AddDirectory(WriterRig::kNetmail);
    for (const NetmailEntry& entry : c.entries) {
      const std::string path = std::string(WriterRig::kNetmail) + "\\" + entry.name;
      if (entry.attributes & MemoryPlatform::kDirectory) {
        dos.AddDirectory(path, entry.attributes);
      } else {
        dos.AddFile(path, "", entry.attributes);
      }
    }
    // The listing works on an opened directory, not on a path, so the handle must be had first and
    // must live until the call is done.
    ScopedDirectory netmail(dos);
    ASSERT_EQ(dos.OpenDirectory(WriterRig::kNetmail, netmail.Handle()), DosError::kNone);
    std::int32_t next = 0;
    ASSERT_EQ(ListMessageNumbers(dos, netmail.Get(), next), DosError::kNone);
    EXPECT_EQ(next, c.expected);
  }
}

struct HeaderField {
  const char* name;
  std::size_t offset;
  std::string bytes;
};

TEST(WriteStoredMessage, TypicalEventHeaderFieldByField) {
  WriterRig rig;
  for (const char* name : {"1.MSG", "2.MSG", "7.MSG"}) rig.dos.AddFile(std::string(rig.kNetmail) + "\\" + name, "x");
  rig.OpenResponse("00FA0C1B.RSP", "Hello\r\n");

  ASSERT_TRUE(rig.WriteStored().Ok());
  EXPECT_EQ(rig.dos.Output(), "Creating "s + std::string(kMessage8Shown) + " from " +
                                  std::string(rig.kResponseShown) + "\r\n");
  const std::string message = rig.Content(kMessage8);
  // substr throws when it starts past the end, so a message shorter than its header has to end the
  // test here.
  ASSERT_GE(message.size(), 190u);

  const std::string subject(rig.kSubject);
  // The three texts are padded with zeros to 36, 36 and 72 bytes. The date takes 20, with one
  // blank before the time and one after it, where a packed message has two before it. Numbers are
  // stored low byte first: node 104 is 68 00.
  const HeaderField fields[] = {
      {"from-name", 0, "Vorquelin"s + std::string(27, '\0')},
      {"to-name", 36, "John Doe"s + std::string(28, '\0')},
      {"subject", 72, subject + std::string(72 - subject.size(), '\0')},
      {"date-time", 144, "05 Mar 90 09:05:07 \0"s},
      {"times read", 164, "\0\0"s},
      {"destination node", 166, "\x68\0"s},
      {"origin node", 168, "\x68\0"s},
      {"cost", 170, "\0\0"s},
      {"origin net", 172, "\xFA\0"s},
      {"destination net", 174, "\xFA\0"s},
      {"fill", 176, std::string(8, '\0')},
      {"reply-to", 184, "\0\0"s},
      {"attribute", 186, "\x01\x01"s},
      {"next reply", 188, "\0\0"s},
  };
  std::size_t covered = 0;
  for (const HeaderField& field : fields) {
    SCOPED_TRACE(field.name);
    // A field must begin where the one before it ended, and the last must end at 190, so a field
    // left out of the table or given a wrong width shows up here.
    EXPECT_EQ(field.offset, covered);
    EXPECT_EQ(message.substr(field.offset, field.bytes.size()), field.bytes);
    covered = field.offset + field.bytes.size();
  }
  EXPECT_EQ(covered, 190u);
  EXPECT_EQ(WordAt(message, 186), 0x0101);
  EXPECT_EQ(message.substr(190), std::string(rig.kMsgIdLine) + "Hello\r\n" + std::string(kTail));
}

// A 35-character name and its NUL take the whole to-name field.
TEST(WriteStoredMessage, LongestOperatorNameFillsTheToNameField) {
  WriterRig rig;
  const std::string name(35, 'N');
  rig.config.sysopName.Assign(name + '\0');
  rig.OpenResponse("00FA0C1B.RSP", "");
  ASSERT_TRUE(rig.WriteStored().Ok());
  const std::string message = rig.Content("C:\\BT\\NETMAIL\\1.MSG");
  // These 36 bytes end right before the subject at offset 72; a name written one byte too long
  // would damage the subject.
  EXPECT_EQ(message.substr(36, 36), name + '\0');
  EXPECT_EQ(message.substr(72, rig.kSubject.size()), rig.kSubject);
}

struct BodyCase {
  const char* what;
  std::string response;
  std::string body;
};

// Each response as the one message of a run, its body as the case says.
void ExpectBodies(std::span<const BodyCase> cases) {
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRig rig;
    rig.OpenResponse("00FA0C1B.RSP", c.response);
    ASSERT_TRUE(rig.WriteStored().Ok());
    const std::string message = rig.Content("C:\\BT\\NETMAIL\\1.MSG");
    // EXPECT_EQ prints the two sizes on a failure, while the comparison of the bytes below reports
    // no more than false for bodies of up to 300,000 bytes.
    EXPECT_EQ(message.size(), 190 + rig.kMsgIdLine.size() + c.body.size() + 23);
    ASSERT_GE(message.size(), 190u);
    EXPECT_TRUE(message.substr(190) == std::string(rig.kMsgIdLine) + c.body + std::string(kTail));
  }
}

TEST(WriteStoredMessage, BodyIsTheResponseWithoutItsNulsEachLineEndingInCr) {
  std::string nulEvery7 = LongBody(40000);
  std::string withoutNuls;
  for (std::size_t i = 0; i < nulEvery7.size(); ++i) {
    // A CR is spared: without it the LF behind it would stand alone and get a new CR, and the
    // expected body would no longer be the response less its NULs.
    if (i % 7 == 0 && nulEvery7[i] != '\r') nulEvery7[i] = '\0';
    else withoutNuls += nulEvery7[i];
  }
  // Appended, not prefixed: MinGW's GCC 12 takes "x" + string for an
  // overlapping copy and warns.
  const std::string oneOn = std::string("x").append(Repeated("\r\n", 100000));
  // A lone LF becomes two bytes, so 150,000 of them give 300,000: a piece of output can be twice
  // as long as the piece read. A NUL between CR and LF is dropped before the line end is judged,
  // so the two still count as a pair.
  const BodyCase cases[] = {
      {"empty response", "", ""},
      {"plain text", "Hello, World\r\n", "Hello, World\r\n"},
      {"CR, CR LF and 0xFF kept", "a\rc\r\n\xFF\xFE\x1A\r\r\n", "a\rc\r\n\xFF\xFE\x1A\r\r\n"},
      {"an LF alone gets a CR", "a\nb\n\nc\r\n\n", "a\r\nb\r\n\r\nc\r\n\r\n"},
      {"an LF first too", "\nx", "\r\nx"},
      {"a NUL between CR and LF", "a\r\0\nb"s, "a\r\nb"},
      {"NUL bytes left out", "\0a\0\0b\0"s, "ab"},
      {"LFs alone across the pieces, twice as long", std::string(150000, '\n'), Repeated("\r\n", 150000)},
      // One of the two has a CR last in a piece and its LF first in the next.
      {"CR LF across the pieces", Repeated("\r\n", 100000), Repeated("\r\n", 100000)},
      {"CR LF across the pieces, one on", oneOn, oneOn},
      {"nothing but NULs", std::string(20000, '\0'), ""},
      {"larger than the body field, copied whole", LongBody(100000), LongBody(100000)},
      {"NULs across the pieces of a large response", nulEvery7, withoutNuls},
  };
  ExpectBodies(cases);
}

// An LF gets a CR only when no CR stands on either side of it: every
// reader already ends a line at CR LF and at LF CR.
TEST(WriteStoredMessage, LineEndShapes) {
  // Neighbours are judged with the NULs gone. In LF, 100,000 NULs, CR the CR is the LF's neighbour
  // and nothing is added; with the end of the response in its place the LF is alone and gets a CR
  // before it. An LF may therefore have to wait over several pieces, and at the end it must still
  // be written. In LF CR LF the one CR serves both LFs; in LF LF neither has one, so both get
  // their own.
  const BodyCase cases[] = {
      {"LF", "one\ntwo\n", "one\r\ntwo\r\n"},
      {"CR", "one\rtwo\r", "one\rtwo\r"},
      {"CR LF", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"LF CR", "one\n\rtwo\n\r", "one\n\rtwo\n\r"},
      {"LF LF", "one\n\ntwo", "one\r\n\r\ntwo"},
      {"CR CR LF", "one\r\r\ntwo", "one\r\r\ntwo"},
      {"LF CR LF", "one\n\r\ntwo", "one\n\r\ntwo"},
      {"a lone LF at the start", "\none", "\r\none"},
      {"a lone LF at the end", "one\n", "one\r\n"},
      {"a lone LF and nothing else", "\n", "\r\n"},
      {"a NUL between LF and CR", "one\n\0\rtwo"s, "one\n\rtwo"},
      // One of the two has an LF last in a piece and its CR first in the next.
      {"LF CR across the pieces", Repeated("\n\r", 100000), Repeated("\n\r", 100000)},
      {"LF CR across the pieces, one on", std::string("x").append(Repeated("\n\r", 100000)),
       std::string("x").append(Repeated("\n\r", 100000))},
      {"an LF, then pieces of NULs, then CR", "x\n"s + std::string(100000, '\0') + "\r", "x\n\r"},
      {"an LF, then pieces of NULs, then the end", "x\n"s + std::string(100000, '\0'), "x\r\n"},
  };
  ExpectBodies(cases);
}

TEST(WriteStoredMessage, TwoResponsesGetConsecutiveNumbers) {
  WriterRig rig;
  rig.dos.AddFile("C:\\BT\\NETMAIL\\7.MSG", "x");
  rig.AddResponse("00FA0C1B.RSP", "first");
  rig.AddResponse("00FA0C1C.RSP", "second");

  EXPECT_EQ(rig.Run({"C:\\BT\\INBOUND"}), 0);
  EXPECT_NE(rig.dos.Output().find("Creating C:\\Bt\\Netmail\\8.Msg from C:\\Bt\\Inbound\\00fa0c1b.Rsp\r\n"
                                  "Creating C:\\Bt\\Netmail\\9.Msg from C:\\Bt\\Inbound\\00fa0c1c.Rsp\r\n"),
            std::string::npos)
      << rig.dos.Output();
  EXPECT_NE(rig.Content("C:\\BT\\NETMAIL\\8.MSG").find("first\r---"), std::string::npos);
  EXPECT_NE(rig.Content("C:\\BT\\NETMAIL\\9.MSG").find("second\r---"), std::string::npos);
  // The run deletes a response once its message is stored.
  EXPECT_FALSE(rig.dos.Exists(rig.kResponse));
  EXPECT_FALSE(rig.dos.Exists("C:\\BT\\INBOUND\\00FA0C1C.RSP"));
}

// After a failed run only the message files that were there before remain
// (no temporary either; the MSGID state may be new), none is left open but
// the response a direct call was given, the response is still in the
// inbound directory, and the last console line is the one report.
void ExpectFailedRun(const WriterRig& rig, int exitCode, std::string_view report,
                     const std::vector<std::string>& netmailBefore) {
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(rig.MessageNames(), netmailBefore);
  EXPECT_TRUE(rig.dos.Exists(rig.kResponse));
  EXPECT_EQ(rig.dos.OpenHandles(), rig.responseFile.IsOpen() ? 1 : 0);
  const std::string line = std::string(report) + " - Exit (1)\r\n";
  const std::string& output = rig.dos.Output();
  EXPECT_EQ(Occurrences(output, " - Exit ("), 1u) << output;
  EXPECT_TRUE(output.size() >= line.size() && output.ends_with(line)) << output;
}

TEST(WriteStoredMessage, AFailedWriteLeavesNoMessageAndKeepsTheResponse) {
  for (const std::string& body : {""s, "Hello\r\n"s, LongBody(40000)}) {
    SCOPED_TRACE(body.size());
    // Round nth fails the nth write. The message's own writes come first and give the message's
    // report; the round that reaches the state's write, the last of the run, leaves the loop. A
    // message of two writes would take rounds 1 and 2, and round 3 would be the state's.
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(nth);
      WriterRig rig;
      rig.dos.AddFile("C:\\BT\\NETMAIL\\7.MSG", "seven");
      rig.AddResponse("00FA0C1B.RSP", body);
      rig.dos.FailCall(MemoryPlatform::Op::kWrite, nth, DosError::kDiskFull);
      const int exitCode = rig.Run({"C:\\BT\\INBOUND"});
      // The last write is the MSGID state's: without it the message,
      // whose serial no state keeps, is not shown either.
      ASSERT_GE(rig.dos.Calls(MemoryPlatform::Op::kWrite), nth);
      const bool state = rig.dos.Output().find(WriterRig::kStateFailure) != std::string::npos;
      ExpectFailedRun(rig, exitCode,
                      state ? WriterRig::kStateFailure : "Unable to Write MSG file 'C:\\Bt\\Netmail\\8.Msg'", {"7.MSG"});
      EXPECT_EQ(rig.Content("C:\\BT\\NETMAIL\\7.MSG"), "seven");
      if (state) {
        // The state file has been made but stays empty, which a later run takes like a missing
        // one: its serials start from the clock.
        EXPECT_EQ(rig.Content("C:\\BT\\NETMAIL\\.VQ-MSGID"), "");
        EXPECT_EQ(rig.dos.ErrorOutput(), "vorquelin: C:\\BT\\NETMAIL\\.vq-msgid: No space left on device\n");
        EXPECT_EQ(rig.dos.Calls(MemoryPlatform::Op::kWrite), nth);
        EXPECT_GT(nth, 1);  // a message takes one write at least
        break;
      }
    }
  }
}

TEST(WriteStoredMessage, AFailedReadOrSyncLeavesNoMessage) {
  for (const MemoryPlatform::Op op : {MemoryPlatform::Op::kRead, MemoryPlatform::Op::kSync}) {
    SCOPED_TRACE(static_cast<int>(op));
    WriterRig rig;
    rig.OpenResponse("00FA0C1B.RSP", "Hello\r\n");
    // The first read is the MSGID state's.
    const bool read = op == MemoryPlatform::Op::kRead;
    // A sync needs no call skipped: the first one is the message's own, as the report expected
    // below shows.
    rig.dos.FailCall(op, read ? 2 : 1, read ? DosError::kReadFault : DosError::kDiskFull);
    EXPECT_FALSE(rig.WriteStored().Ok());
    ExpectFailedRun(rig, rig.exitCode, "Unable to Write MSG file 'C:\\Bt\\Netmail\\1.Msg'", {});
  }
}

// The MSGID state is opened in the netmail directory the writer holds, not
// by the directory's path a second time.
TEST(WriteStoredMessage, TheStateIsOpenedInTheWritersDirectory) {
  WriterRig rig;
  rig.OpenResponse("00FA0C1B.RSP", "Hello\r\n");
  // Setting up the rig may open directories too, so the count starts here and covers the writer by
  // itself.
  const int before = rig.dos.Calls(MemoryPlatform::Op::kOpenDirectory);
  EXPECT_TRUE(rig.WriteStored().Ok());
  EXPECT_EQ(rig.dos.Calls(MemoryPlatform::Op::kOpenDirectory) - before, 1);
  EXPECT_TRUE(rig.serials.Trouble().Ok());
  EXPECT_NE(rig.Content("C:\\BT\\NETMAIL\\.VQ-MSGID"), "<missing>");
}

// Once the message is synced and has its name it stays, whole; a failure
// after that keeps the response too, so the worst is a second copy.
TEST(WriteStoredMessage, AFailureAfterTheMessageIsInPlaceKeepsBoth) {
  for (const MemoryPlatform::Op op : {MemoryPlatform::Op::kClose, MemoryPlatform::Op::kSyncDirectory}) {
    SCOPED_TRACE(static_cast<int>(op));
    WriterRig rig;
    rig.OpenResponse("00FA0C1B.RSP", "Hello\r\n");
    // The first close is the message's: the MSGID state stays open to the
    // run's end. The first sync of the directory is the new state's.
    rig.dos.FailCall(op, op == MemoryPlatform::Op::kClose ? 1 : 2, DosError::kWriteFault);
    // The console line is the same as for a message that could not be written, although this one
    // is complete: the report does not tell whether the message is there.
    EXPECT_FALSE(rig.WriteStored().Ok());
    EXPECT_TRUE(rig.dos.Output().ends_with("Unable to Write MSG file 'C:\\Bt\\Netmail\\1.Msg' - Exit (1)\r\n"));
    EXPECT_TRUE(rig.Content("C:\\BT\\NETMAIL\\1.MSG").ends_with("Hello\r\n"s + std::string(kTail)));
    EXPECT_EQ(rig.MessageNames(), std::vector<std::string>{"1.MSG"});
    EXPECT_TRUE(rig.dos.Exists(rig.kResponse));
  }
}

struct InTheWayCase {
  const char* what;
  std::uint8_t attributes;
};

// Directories and hidden files are not counted in the numbering, so 7 stays the highest and 8 is
// chosen although the name is taken. Reading the numbers again would give 8 once more, so the run
// has to end with a report, unlike the run where an ordinary message takes the number first.
TEST(WriteStoredMessage, SomethingElseAtTheChosenNameIsNotEmptied) {
  const InTheWayCase cases[] = {
      {"a directory", MemoryPlatform::kDirectory},
      {"a hidden file", MemoryPlatform::kHidden | MemoryPlatform::kArchive},
  };
  for (const InTheWayCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRig rig;
    rig.dos.AddFile("C:\\BT\\NETMAIL\\7.MSG", "seven");
    if (c.attributes & MemoryPlatform::kDirectory) {
      rig.dos.AddDirectory(kMessage8, c.attributes);
      // The file inside shows whether the directory was emptied or replaced, which its name alone
      // would not.
      rig.dos.AddFile("C:\\BT\\NETMAIL\\8.MSG\\INSIDE.TXT", "inside");
    } else {
      rig.dos.AddFile(kMessage8, "hidden", c.attributes);
    }
    rig.AddResponse("00FA0C1B.RSP", "Hello\r\n");
    const int exitCode = rig.Run({"C:\\BT\\INBOUND"});
    ExpectFailedRun(rig, exitCode, "Unable to Open MSG file 'C:\\Bt\\Netmail\\8.Msg'", {"7.MSG", "8.MSG"});
    // The name is found taken only when the message is to have it: it is
    // dropped whole, never announced.
    EXPECT_EQ(Occurrences(rig.dos.Output(), "Creating"), 0u) << rig.dos.Output();
    if (c.attributes & MemoryPlatform::kDirectory) {
      EXPECT_EQ(rig.Content("C:\\BT\\NETMAIL\\8.MSG\\INSIDE.TXT"), "inside");
    } else {
      EXPECT_EQ(rig.Content(kMessage8), "hidden");
    }
  }
}

TEST(WriteStoredMessage, NoNumberAfter32767) {
  WriterRig rig;
  rig.dos.AddFile("C:\\BT\\NETMAIL\\32767.MSG", "last");
  // One above 32767 is 32768, which wraps to -32768 in 16 signed bits. The message of that name
  // must not be overwritten; as a negative number it counts as 0, so 32767 stays the highest.
  rig.dos.AddFile("C:\\BT\\NETMAIL\\-32768.MSG", "wrapped");
  rig.AddResponse("00FA0C1B.RSP", "Hello\r\n");
  const int exitCode = rig.Run({"C:\\BT\\INBOUND"});
  ExpectFailedRun(rig, exitCode, "No MSG number left after 32767 in 'C:\\Bt\\Netmail'", {"-32768.MSG", "32767.MSG"});
  EXPECT_EQ(rig.Content("C:\\BT\\NETMAIL\\-32768.MSG"), "wrapped");
  // The refusal comes before a file is created for the message, so no temporary has to be cleared
  // away.
  EXPECT_EQ(rig.dos.Calls(MemoryPlatform::Op::kCreate), 0);
}

TEST(WriteStoredMessage, HighestBelowTheLimitStillGetsItsNumber) {
  WriterRig rig;
  rig.dos.AddFile("C:\\BT\\NETMAIL\\32766.MSG", "");
  rig.OpenResponse("00FA0C1B.RSP", "");
  EXPECT_TRUE(rig.WriteStored().Ok());
  EXPECT_TRUE(rig.dos.Exists("C:\\BT\\NETMAIL\\32767.MSG"));
}

TEST(WriteStoredMessage, MissingNetmailDirectoryKeepsTheResponse) {
  WriterRig rig;
  rig.dos.AddFile("C:\\BT\\BINKLEY.CFG", "SYSOP John Doe\r\nNETMAIL C:\\BT\\NOWHERE\r\nADDRESS 2:250/104\r\n");
  rig.AddResponse("00FA0C1B.RSP", "Hello\r\n");
  EXPECT_EQ(rig.Run({"C:\\BT\\INBOUND"}), 1);
  // The report names 1.Msg: without a directory there are no numbers for it to be above.
  EXPECT_TRUE(rig.dos.Output().ends_with("Unable to Open MSG file 'C:\\Bt\\Nowhere\\1.Msg' - Exit (1)\r\n"))
      << rig.dos.Output();
  EXPECT_EQ(rig.Content(rig.kResponse), "Hello\r\n");
  EXPECT_FALSE(rig.dos.Exists("C:\\BT\\NOWHERE"));
}

struct DirectoryLengthCase {
  std::size_t length;
  bool accepted;
};

// The limit goes by the longest name a number could give, not by the one at hand: the directory of
// 69 characters is refused although "\1.MSG" would bring the path to 75 only.
TEST(WriteStoredMessage, NetmailDirectoryTooLongForEveryNumberIsRefused) {
  // 68 characters leave room for "\-32767.MSG" in 79; 69 do not.
  for (const DirectoryLengthCase& c : {DirectoryLengthCase{68, true}, DirectoryLengthCase{69, false}}) {
    SCOPED_TRACE(c.length);
    // Builds the path from parts of at most 8 characters: the loop goes from 10 in steps of 8 to
    // 66, the backslash makes 67, and one or two N fill up to 68 or 69. The 9 is one part and the
    // backslash that follows the loop; with 8 the count given to append could fall below zero and
    // wrap.
    std::string directory = "C:\\NETMAIL";
    while (directory.size() + 9 <= c.length) directory += "\\NETMAIL";
    directory += '\\';
    directory.append(c.length - directory.size(), 'N');
    ASSERT_EQ(directory.size(), c.length);

    WriterRig rig;
    rig.dos.AddDirectory(directory);
    rig.config.netmailDir.Assign(directory);
    rig.config.netmailSpelt.Assign(directory);
    rig.OpenResponse("00FA0C1B.RSP", "Hello\r\n");
    const bool written = rig.WriteStored().Ok();
    if (c.accepted) {
      EXPECT_TRUE(written);
      EXPECT_TRUE(rig.dos.Exists(directory + "\\1.MSG"));
      continue;
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(rig.exitCode, 1);
    EXPECT_EQ(rig.dos.Output(), "Netmail Directory too long '" + std::string(DisplayCase(directory)) +
                                    "' - Exit (1)\r\n");
    // Nothing but the MSGID state, taken before the first message.
    EXPECT_EQ(rig.dos.Names(directory), std::vector<std::string>{".VQ-MSGID"});
    // The state file is there although this count is zero: making it is not a kCreate call, so the
    // zero speaks for the message's file.
    EXPECT_EQ(rig.dos.Calls(MemoryPlatform::Op::kCreate), 0);
    EXPECT_EQ(rig.dos.Calls(MemoryPlatform::Op::kWrite), 0);
  }
}

}  // namespace

namespace {

// The numbers are read once; a number that another program takes before
// the message is in place makes the run read them again, and nothing is
// replaced.
TEST(WriteStoredMessage, ANumberTakenMeanwhileGivesTheNextFreeOne) {
  WriterRig rig;
  rig.dos.AddFile("C:\\BT\\NETMAIL\\1.MSG", "one");
  rig.AddResponse("00FA0C1B.RSP", "first");
  rig.AddResponse("00FA0C1C.RSP", "second");
  // The hook runs right before the first move, the step that gives the first message its name. The
  // numbers read until then gave 2, one above 1.MSG. With 2.MSG now taken the second reading gives
  // 3, and the second response goes on to 4 without a further reading.
  rig.dos.BeforeCall(MemoryPlatform::Op::kMove, 1, [&rig] { rig.dos.AddFile("C:\\BT\\NETMAIL\\2.MSG", "theirs"); });
  EXPECT_EQ(rig.Run({"C:\\BT\\INBOUND"}), 0);
  // Each is announced once, with the number it gets.
  EXPECT_TRUE(rig.dos.Output().ends_with("\r\n\r\nCreating C:\\Bt\\Netmail\\3.Msg from C:\\Bt\\Inbound\\00fa0c1b.Rsp\r\n"
                                         "Creating C:\\Bt\\Netmail\\4.Msg from C:\\Bt\\Inbound\\00fa0c1c.Rsp\r\n"))
      << rig.dos.Output();
  EXPECT_EQ(rig.Content("C:\\BT\\NETMAIL\\2.MSG"), "theirs");
  EXPECT_NE(rig.Content("C:\\BT\\NETMAIL\\3.MSG").find("first\r---"), std::string::npos);
  EXPECT_NE(rig.Content("C:\\BT\\NETMAIL\\4.MSG").find("second\r---"), std::string::npos);
  EXPECT_EQ(rig.dos.Calls(MemoryPlatform::Op::kSearch), 3);  // the inbound, the netmail twice
}

}  // namespace
