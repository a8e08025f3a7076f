// One MSGID serial per message: gateways and dupe checks take two messages
// of one serial for one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "writer_rig.h"

namespace {

// The serials of the MSGID lines in the bytes, in order.
std::vector<std::string> Serials(const std::string& bytes) {
  std::vector<std::string> serials;
  constexpr std::string_view kStart = "\x01MSGID: 2:250/104 ";
  for (std::size_t at = bytes.find(kStart); at != std::string::npos; at = bytes.find(kStart, at + 1)) {
    serials.push_back(bytes.substr(at + kStart.size(), 8));
  }
  return serials;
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
    for (const char* name : {"00000001.RSP", "00000002.RSP", "BADREQ.TXT"}) rig.AddResponse(name, "Text.\r\n");
    EXPECT_EQ(rig.Run(c.packet ? std::vector<std::string>{"C:\\BT\\INBOUND", "/P"}
                               : std::vector<std::string>{"C:\\BT\\INBOUND"}),
              0);
    std::string written;
    if (c.packet) {
      written = rig.Content("C:\\BT\\INBOUND\\00FA0068.PKT");
    } else {
      for (const char* message : {"1.MSG", "2.MSG", "3.MSG"}) written += rig.Content("C:\\BT\\NETMAIL\\" + std::string(message));
    }
    EXPECT_EQ(Serials(written), c.serials);
  }
}

}  // namespace
