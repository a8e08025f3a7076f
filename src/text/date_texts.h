#pragma once

#include "platform/platform.h"
#include "text/clock_records.h"

// Each reads the platform's clock once and replaces its half of the reading
// and of the texts.
void RefreshDateTexts(Platform& platform, ClockReading& clock, ClockTexts& texts);
void RefreshTimeTexts(Platform& platform, ClockReading& clock, ClockTexts& texts);

// Joins the current clock texts into the 20-byte date-time field.
FtsDateText ComposeDateText(const ClockTexts& texts, DateForm form);
