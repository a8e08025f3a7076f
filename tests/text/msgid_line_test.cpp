/*
 * Checks the two steps to a MSGID line: a clock reading becomes a 32-bit serial number, and the
 * serial and the address texts become the line.
 */
#include "text/msgid_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct SerialRow {
  std::uint16_t year, month, day, hour, minute, second;
  std::uint32_t serial;
  const char* text;
};

TEST(MsgIdSerial, SecondsSince1970ByTheLeapDayRule) {
  // A leap year's extra day counts from 1 January and February has 28 days, so January and
  // February of such a year run a day ahead. 29 February and 1 March 1996 therefore share one
  // serial.
  const SerialRow rows[] = {
      {1970, 1, 1, 0, 0, 0, 0u, "00000000"},
      {1980, 1, 1, 0, 0, 0, 315619200u, "12cff780"},  // a day ahead: 1980 is divisible by 4
      {1971, 12, 31, 23, 59, 59, 63071999u, "03c266ff"},
      {1972, 1, 1, 0, 0, 0, 63158400u, "03c3b880"},  // 86,401 on from the second before
      {1990, 3, 5, 9, 5, 7, 636627907u, "25f22bc3"},
      {1992, 2, 14, 18, 45, 30, 698179530u, "299d5fca"},
      {1992, 3, 14, 18, 45, 30, 700598730u, "29c249ca"},  // 28 days on, not 29
      {1996, 2, 29, 12, 0, 0, 825681600u, "3136e6c0"},
      {1996, 3, 1, 12, 0, 0, 825681600u, "3136e6c0"},
      {2038, 1, 19, 3, 14, 8, 0x80000000u, "80000000"},
      {2055, 1, 23, 22, 2, 39, 0x9FFFFFFFu, "9fffffff"},
      {2055, 1, 23, 22, 2, 40, 0xA0000000u, "A0000000"},
      {2099, 12, 31, 23, 59, 59, 0xF48656FFu, "F48656ff"},
      // Before 1970 the years term is negative and no leap day is counted.
      {1969, 12, 31, 23, 59, 59, 0xFFFFFFFFu, "Ffffffff"},
      {1960, 1, 1, 0, 0, 0, 0u - 3650u * 86400u, "Ed33fd00"},
  };
  for (const SerialRow& row : rows) {
    SCOPED_TRACE(row.text);
    const ClockReading reading{row.year, row.month, row.day, row.hour, row.minute, row.second};
    EXPECT_EQ(MsgIdSerialNumber(reading), row.serial);
    MsgIdRecord msgId;
    FormatMsgIdLine(row.serial, {}, msgId);
    // Only a letter in first place is a capital: 0xA0000000 reads "A0000000", but 0x9FFFFFFF reads
    // "9fffffff".
    EXPECT_EQ(msgId.serial.View(), row.text);
  }
}

std::string Line(const std::string& middle) { return "\x01" + middle + "\r"; }

TEST(MsgIdLine, AddressAndSerialBetweenControlCharacters) {
  // Empty address parts are not refused: the colon and the slash stay, with nothing around them.
  const struct {
    const char* zone;
    const char* net;
    const char* node;
    std::string line;
  } rows[] = {
      {"1", "234", "56", Line("MSGID: 1:234/56 25f22bc3")},                    // 26 bytes
      {"32767", "65535", "12345", Line("MSGID: 32767:65535/12345 25f22bc3")},  // 35, the longest
      {"", "", "", Line("MSGID: :/ 25f22bc3")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    MsgIdRecord msgId;
    FormatMsgIdLine(0x25f22bc3u, {row.zone, row.net, row.node}, msgId);
    EXPECT_EQ(msgId.line.View(), row.line);
  }
}

}  // namespace
