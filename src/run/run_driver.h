#pragma once

#include "run/run_context.h"

// One whole run: banner, arguments, configuration, the two scans of the
// inbound directory and a message for every response file. Returns the
// exit code.
int RunVorquelin(RunContext& ctx);
