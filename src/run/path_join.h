#pragma once

#include <string_view>

#include "run/run_context.h"

// directory + separator + name (no second separator after one that ends
// the directory); false when the result was cut.
bool JoinPath(const RunContext& ctx, std::string_view directory, std::string_view name, PathText& path);

// A file of the inbound directory as the console shows it: joined and
// display-cased.
PathText ShownInboundPath(const RunContext& ctx, std::string_view name);

// prefix + text + "'": the form of every message that names a file.
LongText QuotedText(std::string_view prefix, std::string_view text);

// Adds to a failure's text that its temporary could not be removed either
// (the next run removes it).
void AppendUndeleted(LongText& text, std::string_view temporary);
