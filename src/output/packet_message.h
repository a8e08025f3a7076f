#pragma once

#include "run/fatal_exit.h"
#include "run/run_context.h"

// Appends the open response file as one packed message to the run's packet
// draft, which the first call starts: a copy of this system's inbound
// packet, checked whole, or a new packet when there is none.
Flow WritePacketMessage(RunContext& ctx);

// Puts the draft's whole messages in place of the packet, durably. The
// responses of those messages may go once this has returned kContinue;
// when it fails, the packet stays as it was.
Flow CommitPacketDraft(RunContext& ctx);
