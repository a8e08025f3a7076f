/*
 * Checks the packet writer against packets spelt out byte for byte. A test puts a response, and
 * perhaps an older packet, into an in-memory system, has the rig write the packet, and compares
 * the file, the console output, the exit code or the open handles. One helper builds the expected
 * bytes of a packed message, another takes a written packet apart again. The offsets rest on a
 * header of 58 bytes, 34 bytes of fixed length at the start of a message, and an end word of two
 * zero bytes.
 */
#include "output/packet_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "text/version.h"
#include "support/writer_rig.h"

namespace {

using Op = MemoryPlatform::Op;

constexpr std::string_view kPacket = "C:\\BT\\INBOUND\\00FA0068.PKT";
constexpr std::string_view kPacketShown = "C:\\Bt\\Inbound\\00fa0068.Pkt";
// The sv suffix keeps the NUL that ends the message text; a view made from a plain char pointer
// would stop before it. The size checks below count the tail as 26 bytes, 22 fixed ones and a
// version of 4 characters.
constexpr std::string_view kTail = "\r--- Vorquelin(p) v" VORQUELIN_VERSION " \r\0"sv;

// The packet header of 2:250/104 at the rig's clock.
const std::string kTypicalHeader =
    "\x68\0" "\x68\0" "\x5A\0" "\x02\0" "\x05\0" "\x09\0" "\x05\0" "\x07\0" "\0\0" "\x02\0" "\xFA\0" "\xFA\0"
    "\x37" "\x02" "        " "\x02\0" "\x02\0"s + std::string(20, '\0');

// One packed message of the typical event, to John Doe, with this body.
std::string TypicalPackedMessage(std::string_view body) {
  // Escapes are resolved before adjacent literals are joined, so the pieces must stay apart: "\0"
  // written together with the "05" of the date would be the one octal escape \005. The seven words
  // make 14 bytes and the date with its NUL 20. The subject brings its own NUL, while the MSGID
  // line runs on into the body.
  return "\x02\0" "\x68\0" "\x68\0" "\xFA\0" "\xFA\0" "\x01\0" "\0\0"
         "05 Mar 90  09:05:07\0" "John Doe\0" "Vorquelin\0"s +
         std::string(WriterRig::kSubject) + std::string(WriterRig::kMsgIdLine) + std::string(body) +
         std::string(kTail);
}

// The header is the 14 raw bytes from the type word on. The date is cut by length and keeps its
// closing NUL; the other four are cut at their NULs and come without them.
struct PackedMessage {
  std::string header, date, to, from, subject, text;
};

// Reads the packed messages after the header as a tosser does: the texts
// end at their NULs, and the packet must end right after its end word.
bool ReadPacket(std::string_view packet, std::vector<PackedMessage>& messages) {
  // Messages read before a fault stay in the vector when the result is false, so a caller must
  // look at the result first.
  messages.clear();
  std::size_t at = 58;
  const auto text = [&](std::string& into) {
    const std::size_t end = packet.find('\0', at);
    if (end == std::string_view::npos) return false;
    into = packet.substr(at, end - at);
    at = end + 1;
    return true;
  };
  // The next word is either a message's type or the end word 0, which must be the last two bytes.
  // Header and end word alone, 60 bytes, are thus a whole packet without messages. Running out of
  // bytes before an end word is a failure, and so is a packet too short to enter the loop.
  while (at + 2 <= packet.size()) {
    const std::uint16_t type = WordAt(packet, at);
    if (type == 0) return at + 2 == packet.size();
    if (type != 2 || at + 34 > packet.size()) return false;
    PackedMessage message;
    message.header = packet.substr(at, 14);
    message.date = packet.substr(at + 14, 20);
    at += 34;
    if (!text(message.to) || !text(message.from) || !text(message.subject) || !text(message.text)) return false;
    messages.push_back(message);
  }
  return false;
}

struct NameCase {
  NodeAddress address;
  std::string shown;
  std::string stored;
};

// Net and node are written as 16-bit values of four hex digits, so 104 gives 0068, and a negative
// one its two's complement: -1 gives FFFF and -2 FFFE. The zone leaves no trace in the name.
TEST(WritePacketMessage, PacketIsNamedByNetAndNodeInHex) {
  const NameCase cases[] = {
      {{2, 250, 1}, "C:\\Bt\\Inbound\\00fa0001.Pkt", "00FA0001.PKT"},
      {{2, 250, 104}, "C:\\Bt\\Inbound\\00fa0068.Pkt", "00FA0068.PKT"},
      {{2, -1, 1}, "C:\\Bt\\Inbound\\Ffff0001.Pkt", "FFFF0001.PKT"},
      {{2, 250, -2}, "C:\\Bt\\Inbound\\00fafffe.Pkt", "00FAFFFE.PKT"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.stored);
    WriterRig rig;
    rig.config.originAddress = c.address;
    rig.config.destinationAddress = c.address;
    rig.OpenResponse("00FA0C1B.RSP", "");
    ASSERT_TRUE(rig.WritePacket().Ok());
    EXPECT_TRUE(rig.dos.Output().starts_with("Creating:  " + c.shown + "\r\n")) << rig.dos.Output();
    const auto names = rig.dos.Names(rig.kInbound);
    EXPECT_NE(std::find(names.begin(), names.end(), c.stored), names.end());
  }
}

TEST(WritePacketMessage, NewPacketExactBytes) {
  WriterRig rig;
  rig.OpenResponse("00FA0C1B.RSP", "Hello\r\n");
  ASSERT_TRUE(rig.WritePacket().Ok());
  EXPECT_EQ(rig.dos.Output(), "Creating:  "s + std::string(kPacketShown) + "\r\n  Adding:  " +
                                  std::string(rig.kResponseShown) + "\r\n");
  EXPECT_EQ(rig.Content(kPacket), kTypicalHeader + TypicalPackedMessage("Hello\r\n") + "\0\0"s);
  EXPECT_EQ(rig.dos.OpenHandles(), 1);  // the response, which the driver closes
}

// The words stand in the header from offset 4 on, the year counted from 1900 and the month from 0:
// March 1990 is 90 and 2, January 2000 is 100 and 0. The message's date has a two-digit year
// instead, 00 for 2000.
struct ClockCase {
  int year, month, day, hour, minute, second;
  std::uint16_t words[6];  // year, month, day, hour, minute, second as written
  std::string date;
};

TEST(WritePacketMessage, HeaderFromTheClock) {
  const ClockCase cases[] = {
      {1990, 3, 5, 9, 5, 7, {90, 2, 5, 9, 5, 7}, "05 Mar 90  09:05:07\0"s},
      {2000, 1, 1, 0, 0, 0, {100, 0, 1, 0, 0, 0}, "01 Jan 00  00:00:00\0"s},
      {1999, 12, 31, 23, 59, 59, {99, 11, 31, 23, 59, 59}, "31 Dec 99  23:59:59\0"s},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.year);
    WriterRig rig;
    rig.dos.SetClock(c.year, c.month, c.day, c.hour, c.minute, c.second);
    rig.OpenResponse("00FA0C1B.RSP", "");
    ASSERT_TRUE(rig.WritePacket().Ok());
    const std::string packet = rig.Content(kPacket);
    // 92 is 58 + 34, header and fixed part of the first message. The offsets read below lie within
    // it; a shorter packet ends the test here.
    ASSERT_GT(packet.size(), 92u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(WordAt(packet, 4 + 2 * i), c.words[i]) << "word " << i;
    EXPECT_EQ(WordAt(packet, 16), 0);  // baud
    EXPECT_EQ(WordAt(packet, 18), 2);  // packet type
    EXPECT_EQ(packet.substr(26, 8), "        ");
    // Blanks in the fill would read as a type 2+ capability word.
    EXPECT_EQ(packet.substr(38, 20), std::string(20, '\0'));
    EXPECT_EQ(packet.substr(58 + 14, 20), c.date);
  }
}

// The header keeps its own clock reading; the message's date is read after
// it, so with a clock that moves on between readings the two differ.
TEST(WritePacketMessage, MessageDateIsReadAfterTheHeaderDate) {
  WriterRig rig;
  // Starting at second 0 leaves room for several readings before the minute turns, so the seconds
  // can be compared by themselves.
  rig.dos.SetClock(1990, 3, 5, 9, 5, 0);
  rig.dos.SetClockStep(1);
  rig.OpenResponse("00FA0C1B.RSP", "");
  ASSERT_TRUE(rig.WritePacket().Ok());
  const std::string packet = rig.Content(kPacket);
  ASSERT_GT(packet.size(), 92u);
  const std::uint16_t headerSecond = WordAt(packet, 14);
  const std::string date = packet.substr(58 + 14, 20);
  const int dateSecond = (date[17] - '0') * 10 + (date[18] - '0');
  EXPECT_EQ(date.substr(0, 17), "05 Mar 90  09:05:");
  EXPECT_GT(dateSecond, headerSecond);
}

struct NamesCase {
  const char* what;
  std::string sysopName;
};

TEST(WritePacketMessage, NamesAndSubjectInTheirOwnLengths) {
  const NamesCase cases[] = {
      {"typical operator", "John Doe\0"s},
      {"default operator", "Sysop\0"s},
      {"longest operator name", std::string(35, 'N') + '\0'},
  };
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRig rig;
    rig.config.sysopName.Assign(c.sysopName);
    rig.OpenResponse("00FA0C1B.RSP", "");
    ASSERT_TRUE(rig.WritePacket().Ok());
    const std::string packet = rig.Content(kPacket);
    // The names follow one another unpadded from offset 92: after an operator name of 9 bytes the
    // sender stands at 101 and the subject at 111, after one of 36 bytes at 128 and 138.
    const std::size_t names = 58 + 14 + 20;
    EXPECT_EQ(packet.substr(names, c.sysopName.size()), c.sysopName);
    EXPECT_EQ(packet.substr(names + c.sysopName.size(), 10), "Vorquelin\0"s);
    EXPECT_EQ(packet.substr(names + c.sysopName.size() + 10, rig.kSubject.size()), rig.kSubject);
    // An empty body: 14 + 20 + names, subject and MSGID line + 26.
    EXPECT_EQ(packet.size(), 58 + 14 + 20 + c.sysopName.size() + 10 + rig.kSubject.size() + rig.kMsgIdLine.size() +
                                 26 + 2);
  }
}

TEST(WritePacketMessage, ExistingPacketGetsTheMessageInPlaceOfItsEndWord) {
  // A packet of 1989 holding no message yet: header and end word only.
  std::string header = kTypicalHeader;
  // Byte 4 is the low byte of the year, 90 at the rig's clock. With 89 in it, a header stamped
  // anew would differ from the one expected below.
  header[4] = 89;
  const std::string before = header + "\0\0"s;
  WriterRig rig;
  rig.dos.AddFile(kPacket, before);
  rig.OpenResponse("00FA0C1B.RSP", "Hello\r\n");

  ASSERT_TRUE(rig.WritePacket().Ok());
  EXPECT_EQ(rig.dos.Output(), "  Adding:  "s + std::string(rig.kResponseShown) + "\r\n");
  EXPECT_EQ(rig.Content(kPacket), header + TypicalPackedMessage("Hello\r\n") + "\0\0"s);
}

TEST(WritePacketMessage, EachMessageGrowsThePacketByItsLength) {
  WriterRig rig;
  rig.OpenResponse("00FA0C1B.RSP", "first");
  ASSERT_TRUE(rig.WritePacket().Ok());
  const std::string before = rig.Content(kPacket);

  rig.dos.SetClock(1991, 6, 7, 10, 11, 12);
  rig.OpenResponse("00FA0C1C.RSP", "second");
  ASSERT_TRUE(rig.WritePacket().Ok());
  const std::string after = rig.Content(kPacket);

  EXPECT_EQ(Occurrences(rig.dos.Output(), "Creating:  "), 1u);
  // The terms are the fixed part of 34, operator name 9, sender 10, subject, MSGID line, the 6
  // bytes of "second" and the tail of 26. The end word is not among them: the new message starts
  // over the old one and brings another, so the file grows by the message alone.
  const std::size_t packedLength = 14 + 20 + 9 + 10 + rig.kSubject.size() + rig.kMsgIdLine.size() + 6 + 26;
  EXPECT_EQ(after.size(), before.size() + packedLength);
  EXPECT_EQ(after.substr(0, before.size() - 2), before.substr(0, before.size() - 2));  // header and date kept
  std::vector<PackedMessage> messages;
  ASSERT_TRUE(ReadPacket(after, messages));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].date, "07 Jun 91  10:11:12\0"s);
  EXPECT_TRUE(messages[1].text.ends_with("second\r--- Vorquelin(p) v" VORQUELIN_VERSION " \r"));
}

TEST(WritePacketMessage, ThreeResponsesInOneRun) {
  WriterRig rig;
  rig.AddResponse("00FA0001.RSP", "one");
  rig.AddResponse("00FA0002.RSP", "two");
  rig.AddResponse("BADREQ.TXT", "three");

  EXPECT_EQ(rig.Run({"C:\\BT\\INBOUND", "/P"}), 0);
  const std::string& output = rig.dos.Output();
  EXPECT_EQ(Occurrences(output, "Creating:  C:\\Bt\\Inbound\\00fa0068.Pkt\r\n"), 1u) << output;
  EXPECT_EQ(Occurrences(output, "  Adding:  "), 3u) << output;
  std::vector<PackedMessage> messages;
  ASSERT_TRUE(ReadPacket(rig.Content(kPacket), messages));
  ASSERT_EQ(messages.size(), 3u);
  // The address in the subject comes from the response's name, net and node in hex: 00FA0002 gives
  // 250/2. BADREQ.TXT holds no address and gets a fixed name.
  EXPECT_EQ(messages[0].subject, "File Request Response Template Returned by 250/1");
  EXPECT_EQ(messages[1].subject, "File Request Response Template Returned by 250/2");
  EXPECT_EQ(messages[2].subject, "File Request Response Template Returned by FrontDoor");
  EXPECT_EQ(Occurrences(rig.Content(kPacket), "\r--- Vorquelin(p) v" VORQUELIN_VERSION " \r"), 3u);
  EXPECT_EQ(rig.dos.Names(rig.kInbound), std::vector<std::string>{"00FA0068.PKT"});
}

struct BodyCase {
  const char* what;
  std::string response;
  std::string body;
};

// NULs must go because one would end the message text early, and a lone LF gets a CR before it:
// the 5 bytes "\na\nb\n" become 8. The two long CR LF cases differ by one leading byte, so a cut
// between pieces at an odd offset parts a pair in the first, and one at an even offset in the
// second. A writer that forgot the CR before the cut would add another.
TEST(WritePacketMessage, BodyIsTheResponseWithoutItsNulsEachLineEndingInCr) {
  const BodyCase cases[] = {
      {"empty", "", ""},
      {"CR, CR LF and 0xFF kept", "a\rb\r\nc\xFF\x1A", "a\rb\r\nc\xFF\x1A"},
      {"an LF alone gets a CR", "\na\nb\n", "\r\na\r\nb\r\n"},
      {"NUL bytes left out", "\0Hello\0\0World\0"s, "HelloWorld"},
      {"CR LF across the pieces", Repeated("\r\n", 100000), Repeated("\r\n", 100000)},
      {"CR LF across the pieces, one on", "x"s + Repeated("\r\n", 100000), "x"s + Repeated("\r\n", 100000)},
      {"larger than the body field", LongBody(100000), LongBody(100000)},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRig rig;
    rig.OpenResponse("00FA0C1B.RSP", c.response);
    ASSERT_TRUE(rig.WritePacket().Ok());
    const std::string packet = rig.Content(kPacket);
    // EXPECT_EQ would print both strings on a failure, here with bodies of up to 200,001 bytes;
    // this form reports no more than false.
    EXPECT_TRUE(packet == kTypicalHeader + TypicalPackedMessage(c.body) + "\0\0"s);
    std::vector<PackedMessage> messages;
    ASSERT_TRUE(ReadPacket(packet, messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text == std::string(rig.kMsgIdLine) + c.body + "\r--- Vorquelin(p) v" VORQUELIN_VERSION " \r");
  }
}

// An empty file is a packet still to be begun: the header is written in full, but as the name was
// there already the console shows no Creating line.
TEST(WritePacketMessage, EmptyFileIsWrittenAsANewPacket) {
  WriterRig rig;
  rig.dos.AddFile(kPacket, "");
  rig.OpenResponse("00FA0C1B.RSP", "Hello\r\n");
  ASSERT_TRUE(rig.WritePacket().Ok());
  EXPECT_EQ(rig.dos.Output(), "  Adding:  "s + std::string(rig.kResponseShown) + "\r\n");
  EXPECT_EQ(rig.Content(kPacket), kTypicalHeader + TypicalPackedMessage("Hello\r\n") + "\0\0"s);
}

struct UntouchedCase {
  const char* what;
  std::string content;
};

// A packet has 60 bytes at least, so 59 are refused although they end in two zeros. The packet cut
// before its end word closes with CR NUL, where one byte of the two is zero. The type word is at
// offset 18; 0x0202 has the right low byte and is refused by its high byte alone.
TEST(WritePacketMessage, AFileThatIsNoWellEndedPacketIsLeftUntouched) {
  const UntouchedCase cases[] = {
      {"1 byte", "\0"s},
      {"30 bytes", std::string(30, 'x')},
      {"59 bytes ending in two zeros", std::string(57, 'x') + "\0\0"s},
      {"60 bytes not ending in the end word", kTypicalHeader + "\0\x01"s},
      {"a packet whose end word is missing", kTypicalHeader + TypicalPackedMessage("cut")},
      {"a whole packet of type 0x1234", kTypicalHeader.substr(0, 18) + "\x34\x12"s + kTypicalHeader.substr(20) +
                                            TypicalPackedMessage("other") + "\0\0"s},
      {"a whole packet of type 0x0202", kTypicalHeader.substr(0, 18) + "\x02\x02"s + kTypicalHeader.substr(20) +
                                            "\0\0"s},
  };
  for (const UntouchedCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRig rig;
    rig.dos.AddFile(kPacket, c.content);
    rig.OpenResponse("00FA0C1B.RSP", "Hello\r\n");
    EXPECT_FALSE(rig.WritePacket().Ok());
    EXPECT_EQ(rig.exitCode, 1);
    EXPECT_EQ(rig.dos.Output(), "Not a Packet, left untouched: '"s + std::string(kPacketShown) + "' - Exit (1)\r\n");
    EXPECT_TRUE(rig.Content(kPacket) == c.content);
    // Nothing else is left behind: no copy of the packet either.
    EXPECT_EQ(rig.dos.Names(rig.kInbound), (std::vector<std::string>{"00FA0068.PKT", "00FA0C1B.RSP"}));
    EXPECT_EQ(rig.dos.OpenHandles(), 1);
  }
}

struct InTheWayCase {
  const char* what;
  std::uint8_t attributes;
};

// The read-only packet is a well-formed one, yet the message must not be put into it or replace
// it. A directory has no bytes to compare, so its case rests on the name and the count of writes.
TEST(WritePacketMessage, APacketThatCannotBeOpenedIsNotEmptied) {
  const InTheWayCase cases[] = {
      {"read-only packet", MemoryPlatform::kReadOnly | MemoryPlatform::kArchive},
      {"a directory of that name", MemoryPlatform::kDirectory},
  };
  const std::string before = kTypicalHeader + TypicalPackedMessage("old") + "\0\0"s;
  for (const InTheWayCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRig rig;
    if (c.attributes & MemoryPlatform::kDirectory) {
      rig.dos.AddDirectory(kPacket, c.attributes);
    } else {
      rig.dos.AddFile(kPacket, before, c.attributes);
    }
    rig.OpenResponse("00FA0C1B.RSP", "Hello\r\n");
    EXPECT_FALSE(rig.WritePacket().Ok());
    EXPECT_EQ(rig.exitCode, 1);
    EXPECT_EQ(rig.dos.Output(), "Unable to Open PKT file '"s + std::string(kPacketShown) + "' - Exit (1)\r\n");
    if (!(c.attributes & MemoryPlatform::kDirectory)) {
      EXPECT_TRUE(rig.Content(kPacket) == before);
    }
    EXPECT_TRUE(rig.dos.Exists(kPacket));
    // Nothing is written: no message came out whose serial the MSGID
    // state must keep.
    EXPECT_EQ(rig.dos.Calls(Op::kWrite), 0);
    // The empty string stands for a state file that exists with nothing in it; the rig gives
    // "<missing>" for one that does not exist.
    EXPECT_EQ(rig.Content("C:\\BT\\NETMAIL\\.VQ-MSGID"), "");
  }
}

struct Fault {
  Op op;
  DosError error;
};

// No value means that there is no packet at first. That is kept apart from an empty file: after a
// failure the one must be missing again, the other still there and empty.
struct StartCase {
  const char* what;
  std::optional<std::string> packet;
};

TEST(WritePacketMessage, AnyFailurePutsThePacketBackAsItWas) {
  const Fault faults[] = {
      {Op::kWrite, DosError::kDiskFull},      {Op::kSeek, DosError::kGeneralFailure},
      {Op::kSync, DosError::kWriteFault},     {Op::kRead, DosError::kReadFault},
      {Op::kClose, DosError::kWriteFault},    {Op::kTruncate, DosError::kGeneralFailure},
      {Op::kMove, DosError::kAccessDenied},   {Op::kIdentify, DosError::kGeneralFailure},
      {Op::kCreate, DosError::kDiskFull},     {Op::kSearch, DosError::kGeneralFailure},
  };
  const StartCase starts[] = {
      {"no packet yet", std::nullopt},
      {"an empty file", ""s},
      {"header and end word", kTypicalHeader + "\0\0"s},
      {"a packet with a message", kTypicalHeader + TypicalPackedMessage("old") + "\0\0"s},
  };
  for (const StartCase& start : starts) {
    for (const Fault& fault : faults) {
      // Fails the first call of the operation, then the second and so on, with a new rig for each
      // round. The loop ends at a run that succeeds without reaching the fault: for an operation
      // called three times, rounds 1 to 3 fail one call each and round 4 finds none left to fail.
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(::testing::Message() << start.what << ", op " << static_cast<int>(fault.op) << " call " << nth);
        WriterRig rig;
        if (start.packet) rig.dos.AddFile(kPacket, *start.packet);
        rig.OpenResponse("00FA0C1B.RSP", LongBody(20000));
        rig.dos.FailCall(fault.op, nth, fault.error);
        // Setting up the rig may have used the same operation; the difference counts the calls of
        // WritePacket by itself.
        const int before = rig.dos.Calls(fault.op);
        const bool written = rig.WritePacket().Ok();
        const bool reached = rig.dos.Calls(fault.op) - before >= nth;
        // A failure that cannot matter (closing the copied packet, say) may
        // pass; then the message is in place, as without it.
        if (written) {
          std::vector<PackedMessage> messages;
          EXPECT_TRUE(ReadPacket(rig.Content(kPacket), messages));
          // A packet of more than 60 bytes already holds its one message, so the new one makes
          // two.
          EXPECT_EQ(messages.size(), start.packet && start.packet->size() > 60 ? 2u : 1u);
          if (!reached) break;
          continue;
        }
        EXPECT_EQ(rig.exitCode, 1);
        if (start.packet) {
          EXPECT_TRUE(rig.dos.FileContent(kPacket) == start.packet);
        } else {
          EXPECT_FALSE(rig.dos.Exists(kPacket));
        }
        EXPECT_TRUE(rig.dos.Exists(rig.kResponse));
        EXPECT_EQ(rig.dos.OpenHandles(), 1);
        const std::string& output = rig.dos.Output();
        EXPECT_EQ(Occurrences(output, " - Exit ("), 1u) << output;
        // The MSGID state is written and synced with the packet: its
        // failure fails the packet too.
        EXPECT_TRUE(output.ends_with(" PKT file '"s + std::string(kPacketShown) + "' - Exit (1)\r\n") ||
                    output.ends_with(std::string(WriterRig::kStateFailure) + " - Exit (1)\r\n"))
            << output;
      }
    }
  }
}

}  // namespace
