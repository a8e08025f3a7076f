#include "platform/dos_wildcard.h"

#include <utility>

#include "text/text_conversions.h"

namespace {

// One part, base or extension, compared as MS-DOS compares it: both
// blank-padded to its width, a "*" filling the rest with "?"; the first
// difference ends it.
bool PartMatches(std::string_view part, std::string_view wanted, std::size_t width) {
  bool partStarred = false;
  for (std::size_t i = 0; i < width; ++i) {
    const char w = i < wanted.size() ? UpperAscii(wanted[i]) : ' ';
    if (w == '*') return true;
    partStarred = partStarred || (i < part.size() && part[i] == '*');
    const char c = partStarred ? '?' : i < part.size() ? UpperAscii(part[i]) : ' ';
    if (w != '?' && w != c) return false;
  }
  return true;
}

// The base and the extension of a name.
std::pair<std::string_view, std::string_view> Parts(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool IsShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::size_t base = dot == std::string_view::npos ? name.size() : dot;
  if (base < 1 || base > 8) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= 3 && extension.find('.') == std::string_view::npos;
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  if (!IsShortName(name)) return false;
  const auto [base, extension] = Parts(name);
  const auto [wantedBase, wantedExtension] = Parts(pattern);
  return PartMatches(base, wantedBase, 8) && PartMatches(extension, wantedExtension, 3);
}
