#pragma once

#include "run/fatal_exit.h"
#include "run/run_context.h"

// Splits addressText, without any domain, into zone, net and node (a point
// becomes a node of the private net) and sets the address texts and
// numbers.
Flow ParseNodeAddress(RunContext& ctx);

// Removes one trailing separator from netmailDir and netmailSpelt, after
// turning DOS separators into the platform's own.
void TrimNetmailDir(RunContext& ctx);
