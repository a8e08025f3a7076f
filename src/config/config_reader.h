#pragma once

#include "run/fatal_exit.h"
#include "run/run_context.h"

// Finds Binkley.Cfg (current directory, then the BINKLEY directory), reads
// the operator's name, the netmail directory, the private net and this
// system's address into ctx.config, and parses the address. Every failure
// ends the run.
Flow ReadMailerConfig(RunContext& ctx);

// Takes one line of the file into ctx.config.
void TakeConfigLine(RunContext& ctx, std::string_view line);
