#pragma once

#include <string_view>

// Whether a name has MS-DOS 8.3 form: a base of 1 to 8 characters and,
// optionally, "." and an extension of 1 to 3; no other ".".
bool IsShortName(std::string_view name);

// MS-DOS wildcard matching of an 8.3 name, letter case ignored: "*" fills
// the rest of its part with "?", and "?" matches any character or the end
// of the part, so "*.RS?" matches both X.RS and X.RSP.
bool MatchesWildcard(std::string_view name, std::string_view pattern);
