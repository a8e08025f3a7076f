#pragma once

#include <cstdint>

#include "run/run_context.h"
#include "text/clock_records.h"

// Seconds since 1970 by the message-id rule: every year divisible by 4 is
// a leap year, and its leap day is counted from 1 January on.
std::uint32_t MsgIdSerialNumber(const ClockReading& clock);

// Reads the clock, builds the MSGID kludge line for this system's address
// into ctx.msgId and copies it into the MSGID field of ctx.notify.
void BuildMsgIdLine(RunContext& ctx);
