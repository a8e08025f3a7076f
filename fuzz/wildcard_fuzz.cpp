// The MS-DOS name rules against a plain reading of them: a name is split
// into base and extension at its first dot, each part compared position by
// position with the end of a part as a blank, "*" matching the rest of its
// part and "?" anything.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/dos_wildcard.h"

namespace {

bool ShortModel(std::string_view name) {
  const std::size_t dots = static_cast<std::size_t>(std::count(name.begin(), name.end(), '.'));
  if (dots == 0) return !name.empty() && name.size() <= 8;
  if (dots > 1) return false;
  const std::size_t dot = name.find('.');
  return dot >= 1 && dot <= 8 && name.size() - dot - 1 >= 1 && name.size() - dot - 1 <= 3;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool PartMatches(std::string_view name, std::string_view pattern, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const char wanted = i < pattern.size() ? Upper(pattern[i]) : ' ';
    if (wanted == '*') return true;
    const char have = i < name.size() ? Upper(name[i]) : ' ';
    if (wanted != '?' && wanted != have) return false;
  }
  return true;
}

std::string_view Base(std::string_view name) { return name.substr(0, name.find('.')); }
std::string_view Extension(std::string_view name) {
  const std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool MatchModel(std::string_view name, std::string_view pattern) {
  return ShortModel(name) && PartMatches(Base(name), Base(pattern), 8) &&
         PartMatches(Extension(name), Extension(pattern), 3);
}

std::string Lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return lower;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view name = input.substr(0, split);
  const std::string_view pattern = split == std::string_view::npos ? "*.*" : input.substr(split + 1);
  // Listed names never hold a wildcard character.
  if (name.find_first_of("*?") != std::string_view::npos) return 0;

  FUZZ_CHECK(IsShortName(name) == ShortModel(name));
  FUZZ_CHECK(MatchesWildcard(name, pattern) == MatchModel(name, pattern));
  FUZZ_CHECK(MatchesWildcard(name, "*.*") == IsShortName(name));
  FUZZ_CHECK(MatchesWildcard(Lowered(name), pattern) == MatchesWildcard(name, Lowered(pattern)));
  if (IsShortName(name)) FUZZ_CHECK(MatchesWildcard(name, name));
  return 0;
}
