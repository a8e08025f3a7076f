#pragma once

#include <cstdint>
#include <string_view>

#include "run/run_context.h"

// Whether the run goes on after an operation or has ended with
// ctx.exitCode; an ending run unwinds to main, which exits with that code.
enum class [[nodiscard]] Flow { kContinue, kStop };

// Reports a fatal error as one line, text + " - Exit (" + code + ")", and
// ends the run with that code.
Flow FatalExit(RunContext& ctx, std::string_view text, std::int16_t code);

// The run has ended normally with this code.
Flow EndRun(RunContext& ctx, int code);
