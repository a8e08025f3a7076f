#pragma once

#include <array>
#include <cstdint>

#include "text/bounded_text.h"

// The local clock as the system gives it, its date and time of day read
// separately.
struct CalendarDate {
  std::uint16_t year = 0, month = 0, day = 0;
};
struct TimeOfDay {
  std::uint16_t hour = 0, minute = 0, second = 0;
};

// The last reading of the local clock, as numbers.
struct ClockReading {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
};

// The same reading as the fixed-width texts of a message date.
struct ClockTexts {
  BoundedText<2> day;
  BoundedText<3> month;
  BoundedText<2> year;
  BoundedText<2> hour;
  BoundedText<2> minute;
  BoundedText<2> second;
};

// The 20-byte date-time field of a message, its NUL included.
using FtsDateText = std::array<std::uint8_t, 20>;

// The packet form has two blanks before the hour; the stored-message form
// one, and one after the seconds.
enum class DateForm { kPacket, kStoredMessage };

struct MsgIdRecord {
  BoundedText<8> serial;  // MsgIdSerial
  BoundedText<72> line;   // MsgIdLine
};
