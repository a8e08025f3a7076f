#pragma once

#include <string_view>

#include "run/run_context.h"

// directory + separator + name (no second separator after one that ends
// the directory); false when the result was cut.
bool JoinPath(const RunContext& ctx, std::string_view directory, std::string_view name, PathText& path);

// prefix + text + "'": the form of every message that names a file.
LongText QuotedText(std::string_view prefix, std::string_view text);
