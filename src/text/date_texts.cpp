/*
 * Turns readings of the local clock into the short texts of a message date and joins them into its
 * 20-byte field. The two refresh functions fill separate halves of the same reading and texts, so
 * both must have run before ComposeDateText can give a whole date.
 */
#include "text/date_texts.h"

#include <string_view>

#include "text/text_conversions.h"

namespace {

constexpr std::string_view kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};

// A value past 99 keeps its first two digits.
BoundedText<2> TwoDigits(std::uint16_t value) {
  if (value >= 100) return BoundedText<2>(DecimalText(value));
  BoundedText<2> text;
  text.Append(static_cast<char>('0' + value / 10));
  text.Append(static_cast<char>('0' + value % 10));
  return text;
}

}  // namespace

void RefreshDateTexts(const CalendarDate& date, ClockReading& clock, ClockTexts& texts) {
  clock.year = date.year;
  clock.month = date.month;
  clock.day = date.day;
  texts.day = TwoDigits(date.day);
  // The three-character text cuts the name, so month 9 gives "Sep"; a month outside 1 to 12 gives
  // an empty text.
  texts.month.Assign(date.month >= 1 && date.month <= 12 ? kMonthNames[date.month - 1] : "");
  const auto year = DecimalText(date.year);
  // 2026 gives "26". The start is held to the text's size because substr throws when asked to
  // begin past the end.
  texts.year.Assign(year.View().substr(year.Size() >= 2 ? 2 : year.Size()));
}

void RefreshTimeTexts(const TimeOfDay& time, ClockReading& clock, ClockTexts& texts) {
  clock.hour = time.hour;
  clock.minute = time.minute;
  clock.second = time.second;
  texts.hour = TwoDigits(time.hour);
  texts.minute = TwoDigits(time.minute);
  texts.second = TwoDigits(time.second);
}

FtsDateText ComposeDateText(const ClockTexts& texts, DateForm form) {
  BoundedText<20> joined(texts.day);
  joined.Append(' ');
  joined.Append(texts.month);
  joined.Append(' ');
  joined.Append(texts.year);
  // Either form comes to 19 characters, as in "05 Mar 26  14:07:09", which leaves the last byte
  // for the NUL.
  joined.Append(form == DateForm::kPacket ? "  " : " ");
  joined.Append(texts.hour);
  joined.Append(':');
  joined.Append(texts.minute);
  joined.Append(':');
  joined.Append(texts.second);
  if (form == DateForm::kStoredMessage) joined.Append(' ');
  FtsDateText field{};
  for (std::size_t i = 0; i < joined.Size() && i + 1 < field.size(); ++i) field[i] = static_cast<std::uint8_t>(joined[i]);
  field[19] = 0;
  return field;
}
