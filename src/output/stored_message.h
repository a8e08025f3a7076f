#pragma once

#include <cstdint>

#include "run/fatal_exit.h"
#include "run/run_context.h"

// One above the highest number among the *.MSG names of the open netmail
// directory (1 when there is none; 32768 when 32767 is taken), from one
// listing that needs no order.
DosError ListMessageNumbers(RunContext& ctx, std::int32_t& next);

// Turns the open response file into the next numbered stored message of
// the netmail directory: written under a temporary name, made durable, and
// only then given its number, so that no half message is ever seen.
Flow WriteStoredMessage(RunContext& ctx);
