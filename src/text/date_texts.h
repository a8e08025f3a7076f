#pragma once

#include "text/clock_records.h"

// Each takes one reading of the clock and replaces its half of the reading
// and of the texts.
void RefreshDateTexts(const CalendarDate& date, ClockReading& clock, ClockTexts& texts);
void RefreshTimeTexts(const TimeOfDay& time, ClockReading& clock, ClockTexts& texts);

// Joins the current clock texts into the 20-byte date-time field.
FtsDateText ComposeDateText(const ClockTexts& texts, DateForm form);
