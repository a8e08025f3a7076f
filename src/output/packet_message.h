#pragma once

#include "run/fatal_exit.h"
#include "run/run_context.h"

// Appends the open response file as one packed message to this system's
// inbound packet, creating the packet when there is none.
Flow WritePacketMessage(RunContext& ctx);
