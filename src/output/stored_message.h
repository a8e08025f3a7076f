#pragma once

#include <cstdint>

#include "run/fatal_exit.h"
#include "run/run_context.h"

// One above the highest number among the *.MSG names of the netmail
// directory (1 when there is none); 32768 when 32767 is taken.
std::int32_t NextMessageNumber(RunContext& ctx);

// Turns the open response file into the next numbered stored message of
// the netmail directory.
Flow WriteStoredMessage(RunContext& ctx);
