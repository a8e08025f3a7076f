#pragma once

#include "run/run_context.h"
#include "text/clock_records.h"

// Each reads the clock once and replaces its half of ctx.clock and
// ctx.clockTexts.
void RefreshDateTexts(RunContext& ctx);
void RefreshTimeTexts(RunContext& ctx);

// Joins the current clock texts into the 20-byte date-time field.
FtsDateText ComposeDateText(const ClockTexts& texts, DateForm form);
