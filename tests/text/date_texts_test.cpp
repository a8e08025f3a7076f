/*
 * Checks the 20-byte date field of packets and stored messages against a clock the test sets. Date
 * and time are refreshed separately into a ClockReading, which holds numbers, and a ClockTexts,
 * from which ComposeDateText builds either form. Both halves must have been refreshed before a
 * field is composed, and each keeps its last value until its own next refresh.
 */
#include "text/date_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_platform.h"

namespace {

std::string AsText(const FtsDateText& field) { return std::string(field.begin(), field.end()); }

// The 19 characters and the closing NUL.
std::string Field(const char* characters) { return std::string(characters, 19) + '\0'; }

struct DateRow {
  int year, month, day, hour, minute, second;
  const char* packet;
  const char* stored;
};

// The packet form has two blanks between date and time; the stored form has one there and one at
// the end, so both come to 19 characters before the NUL.
TEST(DateTexts, BothFormsOfTheField) {
  const DateRow rows[] = {
      {1990, 3, 5, 9, 5, 7, "05 Mar 90  09:05:07", "05 Mar 90 09:05:07 "},
      {2000, 1, 1, 0, 0, 0, "01 Jan 00  00:00:00", "01 Jan 00 00:00:00 "},
      {1999, 12, 31, 23, 59, 59, "31 Dec 99  23:59:59", "31 Dec 99 23:59:59 "},
      {2005, 9, 10, 10, 10, 10, "10 Sep 05  10:10:10", "10 Sep 05 10:10:10 "},
  };
  for (const DateRow& row : rows) {
    SCOPED_TRACE(row.packet);
    MemoryPlatform dos;
    dos.SetClock(row.year, row.month, row.day, row.hour, row.minute, row.second);
    ClockReading clock;
    ClockTexts texts;
    RefreshDateTexts(dos.ReadDate(), clock, texts);
    RefreshTimeTexts(dos.ReadTime(), clock, texts);
    EXPECT_EQ(AsText(ComposeDateText(texts, DateForm::kPacket)), Field(row.packet));
    EXPECT_EQ(AsText(ComposeDateText(texts, DateForm::kStoredMessage)), Field(row.stored));
    // The field shows two digits of the year, but the reading keeps all four: 2000 gives "00" in
    // the text and 2000 here.
    EXPECT_EQ(clock.year, row.year);
    EXPECT_EQ(clock.month, row.month);
    EXPECT_EQ(clock.day, row.day);
    EXPECT_EQ(clock.hour, row.hour);
    EXPECT_EQ(clock.minute, row.minute);
    EXPECT_EQ(clock.second, row.second);
  }
}

TEST(DateTexts, MonthTextsAreThreeLetters) {
  const char* const expected[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    SCOPED_TRACE(month);
    MemoryPlatform dos;
    dos.SetClock(1990, month, 1, 12, 0, 0);
    ClockReading clock;
    // The time half is never refreshed here, so the month's text is looked at directly and no
    // field is composed.
    ClockTexts texts;
    RefreshDateTexts(dos.ReadDate(), clock, texts);
    EXPECT_EQ(texts.month.View(), expected[month - 1]);
  }
}

// With a clock that moves on by a second per reading, 31 Dec 1999 23:59:59
// shows in the field which half was read first.
TEST(DateTexts, DateAndTimeAreTwoReadings) {
  const struct {
    bool dateFirst;
    const char* packet;
  } rows[] = {
      {true, "31 Dec 99  00:00:00"},
      {false, "01 Jan 00  23:59:59"},
  };
  // Date first reads 31 Dec 99 and moves the clock to midnight, so the time reads 00:00:00. Time
  // first reads 23:59:59, and the date is then already 1 Jan 00.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.packet);
    MemoryPlatform dos;
    dos.SetClock(1999, 12, 31, 23, 59, 59);
    dos.SetClockStep(1);
    ClockReading clock;
    ClockTexts texts;
    if (row.dateFirst) {
      RefreshDateTexts(dos.ReadDate(), clock, texts);
      RefreshTimeTexts(dos.ReadTime(), clock, texts);
    } else {
      RefreshTimeTexts(dos.ReadTime(), clock, texts);
      RefreshDateTexts(dos.ReadDate(), clock, texts);
    }
    EXPECT_EQ(AsText(ComposeDateText(texts, DateForm::kPacket)), Field(row.packet));
  }
}

TEST(DateTexts, EachRefreshLeavesTheOtherHalfAlone) {
  MemoryPlatform dos;
  dos.SetClock(1990, 3, 5, 9, 5, 7);
  ClockReading clock;
    ClockTexts texts;
  RefreshDateTexts(dos.ReadDate(), clock, texts);
  RefreshTimeTexts(dos.ReadTime(), clock, texts);

  dos.SetClock(2000, 1, 1, 0, 0, 0);
  // Only the time is read again, so the field keeps 5 March 1990 although the clock now stands in
  // 2000.
  RefreshTimeTexts(dos.ReadTime(), clock, texts);
  EXPECT_EQ(AsText(ComposeDateText(texts, DateForm::kPacket)), Field("05 Mar 90  00:00:00"));
  EXPECT_EQ(clock.year, 1990);

  dos.SetClock(1999, 12, 31, 23, 59, 59);
  RefreshDateTexts(dos.ReadDate(), clock, texts);
  // The midnight comes from the refresh before; the clock's 23:59:59 was not read.
  EXPECT_EQ(AsText(ComposeDateText(texts, DateForm::kStoredMessage)), Field("31 Dec 99 00:00:00 "));
  EXPECT_EQ(clock.hour, 0);
}

}  // namespace
