#pragma once

#include <string_view>

#include "text/bounded_text.h"

// Makes a path absolute against the current directory, with "/" as the
// separator ("\" counts as one too), "." and ".." resolved (never above
// "/") and ASCII letters upper-cased. A trailing separator stays. False
// when the result does not fit.
bool ExpandPosixPath(std::string_view path, std::string_view currentDirectory, LongText& absolute);
