#pragma once

#include <string_view>

#include "platform/platform.h"

// directory + separator + name (no second separator after one that ends
// the directory); false when the result was cut.
bool JoinPath(const Platform& platform, std::string_view directory, std::string_view name, PathText& path);

// A file of a directory as the console shows it, the directory given as
// shown (display-cased): joined, the name display-cased.
PathText ShownPath(const Platform& platform, std::string_view shownDirectory, std::string_view name);
