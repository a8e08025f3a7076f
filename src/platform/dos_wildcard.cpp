#include "platform/dos_wildcard.h"

#include <array>

#include "text/text_conversions.h"

namespace {

// The 11-character blank-padded form MS-DOS compares: 8 of base, 3 of
// extension.
using PaddedName = std::array<char, 11>;

void PadPart(std::string_view part, char* into, std::size_t width) {
  std::size_t i = 0;
  for (; i < part.size() && i < width; ++i) {
    if (part[i] == '*') {
      for (; i < width; ++i) into[i] = '?';
      return;
    }
    into[i] = UpperAscii(part[i]);
  }
  for (; i < width; ++i) into[i] = ' ';
}

PaddedName Padded(std::string_view name) {
  PaddedName padded;
  const std::size_t dot = name.find('.');
  PadPart(name.substr(0, dot), padded.data(), 8);
  PadPart(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1), padded.data() + 8, 3);
  return padded;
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
  const PaddedName padded = Padded(name);
  const PaddedName wanted = Padded(pattern);
  for (std::size_t i = 0; i < padded.size(); ++i) {
    if (wanted[i] != '?' && wanted[i] != padded[i]) return false;
  }
  return true;
}
