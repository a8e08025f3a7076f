#pragma once

#include <string_view>

#include "text/bounded_text.h"

// prefix + text + "'": the form of every message that names a file.
LongText QuotedText(std::string_view prefix, std::string_view text);
