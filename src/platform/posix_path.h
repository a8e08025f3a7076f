#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// Whether a directory entry can stand for an MS-DOS file: an 8.3 name
// without any character an MS-DOS name cannot hold.
bool IsDosFileName(std::string_view name);

// Whether two names are equal when ASCII letter case is ignored.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// This program's hidden temporary files: ".vq-<process>-<counter>.tmp".
// The leading dot keeps them out of every 8.3 search.
TemporaryName TemporaryFileName(std::uint32_t process, std::uint32_t counter);
bool IsTemporaryFileName(std::string_view name);
