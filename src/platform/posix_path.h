#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/platform.h"
#include "text/bounded_text.h"

// Both "/" and "\" separate path components on Linux: paths from DOS
// configuration files carry the other kind.
bool IsPathSeparator(char c);

// The next component of a path from position on; false when none is left.
// Empty components (doubled or trailing separators) are skipped.
bool NextPathComponent(std::string_view path, std::size_t& position, std::string_view& component);

// Makes a path absolute against the current directory, with "/" as the
// separator, "." and ".." resolved (never above "/") and ASCII letters
// upper-cased. A trailing separator stays. False when the result does not
// fit.
bool ExpandPosixPath(std::string_view path, std::string_view currentDirectory, LongText& absolute);
