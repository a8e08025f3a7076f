#pragma once

#include <string_view>

#include "run/run_context.h"

// Console text goes to standard output.
void Print(RunContext& ctx, std::string_view text);
// The text and a CR LF line end.
void PrintLine(RunContext& ctx, std::string_view text);
