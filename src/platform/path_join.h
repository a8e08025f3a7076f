#pragma once

#include <string_view>

#include "platform/platform.h"

// directory + separator + name (no second separator after one that ends
// the directory). A longer path is cut: the directories whose files are
// joined are refused beforehand when their files' paths would not fit.
[[nodiscard]] PathText JoinPath(const Platform& platform, std::string_view directory, std::string_view name);

// A file of a directory as the console shows it, the directory given as
// shown (display-cased): joined, the name display-cased.
PathText ShownPath(const Platform& platform, std::string_view shownDirectory, std::string_view name);
