/*
 * Derives a message-id serial from a clock reading and writes it, with the system's address, as a
 * MSGID line. The serial is unsigned 32-bit arithmetic throughout, so it wraps instead of
 * overflowing.
 */
#include "text/msgid_line.h"

#include "text/text_conversions.h"

namespace {

constexpr std::uint32_t kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

std::uint32_t MsgIdSerialNumber(const ClockReading& clock) {
  const std::uint32_t years = static_cast<std::uint32_t>(clock.year) - 1970u;
  std::uint32_t leapDays = 0;
  const auto passes = static_cast<std::int16_t>(years & 0xFFFF);
  // Starting the counter at 2 puts the first leap day at the second pass, 1972, and the next at
  // 1976. A year before 1970 makes passes negative, so no leap day is added.
  for (std::int32_t i = 1, counter = 2; i <= passes; ++i) {
    if (++counter == 4) {
      counter = 0;
      ++leapDays;
    }
  }
  const std::uint32_t month = clock.month >= 1 && clock.month <= 12 ? kDaysBeforeMonth[clock.month - 1] : 0;
  std::uint32_t serial = years * 365u * 24u * 60u * 60u + leapDays * 24u * 60u * 60u;
  serial += month * 24u * 60u * 60u;
  serial += (static_cast<std::uint32_t>(clock.day) - 1u) * 24u * 60u * 60u;
  serial += static_cast<std::uint32_t>(clock.hour) * 60u * 60u;
  serial += static_cast<std::uint32_t>(clock.minute) * 60u + clock.second;
  return serial;
}

void FormatMsgIdLine(std::uint32_t serial, const AddressTexts& address, MsgIdRecord& msgId) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(serial), static_cast<std::uint8_t>(serial >> 8),
                                 static_cast<std::uint8_t>(serial >> 16), static_cast<std::uint8_t>(serial >> 24)};
  // HexText expects the lowest byte first, which the array above ensures on any host.
  msgId.serial.Assign(HexText(bytes, 4));
  msgId.serial.Assign(DisplayCase(msgId.serial));

  // The fixed parts take 20 of the 72 characters; address texts longer than 52 together would push
  // out the serial and the closing CR.
  BoundedText<72>& line = msgId.line;
  line.Assign("\x01MSGID: ");
  line.Append(address.zone);
  line.Append(':');
  line.Append(address.net);
  line.Append('/');
  line.Append(address.node);
  line.Append(' ');
  line.Append(msgId.serial);
  line.Append('\r');
}
