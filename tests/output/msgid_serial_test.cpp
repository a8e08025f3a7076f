// One MSGID serial per message, never one twice for this system's address:
// gateways and dupe checks take two messages of one serial for one.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "text/text_conversions.h"
#include "support/writer_rig.h"

namespace {

constexpr std::string_view kState = "C:\\BT\\NETMAIL\\.VQ-MSGID";
constexpr std::string_view kPacket = "C:\\BT\\INBOUND\\00FA0068.PKT";

// The serials of the MSGID lines in the bytes, in order.
std::vector<std::string> Serials(const std::string& bytes) {
  std::vector<std::string> serials;
  constexpr std::string_view kStart = "\x01MSGID: 2:250/104 ";
  for (std::size_t at = bytes.find(kStart); at != std::string::npos; at = bytes.find(kStart, at + 1)) {
    serials.push_back(bytes.substr(at + kStart.size(), 8));
  }
  return serials;
}

// One run on the responses named, and the serials of every message there is.
std::vector<std::string> RunAndRead(WriterRig& rig, bool packet, const std::vector<std::string>& names) {
  for (const std::string& name : names) rig.AddResponse(name, "Text.\r\n");
  EXPECT_EQ(rig.Run(packet ? std::vector<std::string>{"C:\\BT\\INBOUND", "/P"}
                           : std::vector<std::string>{"C:\\BT\\INBOUND"}),
            0);
  if (packet) return Serials(rig.Content(kPacket));
  std::string written;
  for (const std::string& name : rig.MessageNames()) written += rig.Content("C:\\BT\\NETMAIL\\" + name);
  return Serials(written);
}

// The date is read before the time: across midnight the line takes the
// day that is ending and the time of the one that begins.
TEST(StampMsgId, ReadsTheDateBeforeTheTime) {
  WriterRig rig;
  rig.dos.SetClock(1999, 12, 31, 23, 59, 59);
  rig.dos.SetClockStep(1);
  MessageStamp stamp;
  StampMsgId(rig.dos, rig.config, rig.serials, stamp);
  EXPECT_EQ(stamp.msgId.line.View(), "\x01MSGID: 2:250/104 386bf200\r");
  EXPECT_EQ(stamp.clock.day, 31);
  EXPECT_EQ(stamp.clock.hour, 0);
}

TEST(MsgIdSerial, EachMessageOfARunHasItsOwn) {
  const struct {
    const char* what;
    bool packet;
    int clockStep;  // seconds the clock moves on at each reading
    std::vector<std::string> serials;
  } cases[] = {
      {"stored, frozen clock", false, 0, {"25f22bc3", "25f22bc4", "25f22bc5"}},
      {"packet, frozen clock", true, 0, {"25f22bc3", "25f22bc4", "25f22bc5"}},
      // Four readings a message: the clock's serial is above the last.
      {"stored, running clock", false, 1, {"25f22bc4", "25f22bc8", "25f22bcc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRig rig;
    rig.dos.SetClockStep(c.clockStep);
    EXPECT_EQ(RunAndRead(rig, c.packet, {"00000001.RSP", "00000002.RSP", "BADREQ.TXT"}), c.serials);
  }
}

// Five responses, then two more 2 s later: the second run goes on above
// the first, which its clock alone would not.
TEST(MsgIdSerial, NeverOneTwiceAcrossRuns) {
  for (const bool packet : {false, true}) {
    for (const int clockStep : {0, 1}) {
      SCOPED_TRACE(testing::Message() << (packet ? "packet" : "stored") << ", clock step " << clockStep);
      WriterRig rig;
      rig.dos.SetClockStep(clockStep);
      const std::vector<std::string> first =
          RunAndRead(rig, packet, {"00000001.RSP", "00000002.RSP", "00000003.RSP", "00000004.RSP", "BADREQ.TXT"});
      rig.dos.SetClock(1990, 3, 5, 9, 5, 9);
      const std::vector<std::string> all = RunAndRead(rig, packet, {"00000005.RSP", "BADREQ.TXT"});
      ASSERT_EQ(all.size(), 7u);
      EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 5), first);
      EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 7u);
      if (clockStep == 0) {
        EXPECT_EQ(all, (std::vector<std::string>{"25f22bc3", "25f22bc4", "25f22bc5", "25f22bc6", "25f22bc7",
                                                 "25f22bc8", "25f22bc9"}));
      }
      std::string last = all.back();
      for (char& c : last) c = UpperAscii(c);
      EXPECT_EQ(rig.Content(kState), last + "\n");
      EXPECT_EQ(rig.dos.ErrorOutput(), "");
    }
  }
}

struct StateCase {
  const char* what;
  std::optional<std::string> before;  // the state file's bytes
  std::uint8_t attributes;
  int heldSeconds;  // by another run; 0 when none holds it
  const char* serial;
  std::optional<std::string> after;
  const char* why;  // on standard error; none when empty
};

constexpr const char* kNoSerial = "holds no serial; MSGID serials start again from the clock";

// What the state file holds before a run at 25f22bc3: the run's first
// serial, the file after it, and the one line when it cannot be had.
TEST(MsgIdSerial, TheStateFileAsARunFindsIt) {
  constexpr std::uint8_t kFile = MemoryPlatform::kArchive | MemoryPlatform::kHidden;
  const StateCase cases[] = {
      {"none: the clock", std::nullopt, kFile, 0, "25f22bc3", "25F22BC3\n", ""},
      {"empty: the clock", "", kFile, 0, "25f22bc3", "25F22BC3\n", ""},
      {"below the clock", "25F22BC0\n", kFile, 0, "25f22bc3", "25F22BC3\n", ""},
      {"at the clock: one above", "25F22BC3\n", kFile, 0, "25f22bc4", "25F22BC4\n", ""},
      {"far above, in lower case", "2a0000ff\n", kFile, 0, "2A000100", "2A000100\n", ""},
      {"let go by another run", "2A000000\n", kFile, 10, "2A000001", "2A000001\n", ""},
      {"no serial: written anew", "hello\n", kFile, 0, "25f22bc3", "25F22BC3\n", kNoSerial},
      {"more than a serial", "2A000000\nmore", kFile, 0, "25f22bc3", "25F22BC3\n", kNoSerial},
      {"read-only", "2A000000\n", kFile | MemoryPlatform::kReadOnly, 0, "25f22bc3", "2A000000\n",
       "Permission denied; MSGID serials from the clock alone"},
      // The clock read after the wait.
      {"held by another run for ever", "2A000000\n", kFile, -1, "25f22cef", "2A000000\n",
       "locked by another run for 5 minutes; MSGID serials from the clock alone"},
      {"a directory of its name", std::nullopt, MemoryPlatform::kDirectory, 0, "25f22bc3", std::nullopt,
       "Permission denied; MSGID serials from the clock alone"},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRig rig;
    if (c.attributes & MemoryPlatform::kDirectory) rig.dos.AddDirectory(kState, c.attributes);
    if (c.before) rig.dos.AddFile(kState, *c.before, c.attributes);
    if (c.heldSeconds != 0) rig.dos.HoldLockElsewhere(kState, c.heldSeconds);
    EXPECT_EQ(RunAndRead(rig, false, {"00FA0C1B.RSP"}), std::vector<std::string>{std::string(DisplayCase(c.serial).View())});
    if (c.after) {
      EXPECT_EQ(rig.Content(kState), *c.after);
    }
    EXPECT_EQ(rig.dos.ErrorOutput(),
              *c.why ? "vorquelin: C:\\BT\\NETMAIL\\.vq-msgid: " + std::string(c.why) + "\n" : "");
    EXPECT_EQ(rig.dos.OpenHandles(), 0);
  }
}

// Packet mode needs no netmail directory: without one the serials come
// from the clock, and the run says so once.
TEST(MsgIdSerial, PacketModeWithoutANetmailDirectory) {
  WriterRig rig;
  rig.dos.AddFile("C:\\BT\\BINKLEY.CFG", "SYSOP John Doe\r\nNETMAIL C:\\BT\\NOWHERE\r\nADDRESS 2:250/104\r\n");
  EXPECT_EQ(RunAndRead(rig, true, {"00000001.RSP", "00000002.RSP"}),
            (std::vector<std::string>{"25f22bc3", "25f22bc4"}));
  EXPECT_EQ(rig.dos.ErrorOutput(),
            "vorquelin: C:\\BT\\NOWHERE\\.vq-msgid: No such file or directory; MSGID serials from the clock alone\n");
}

}  // namespace
