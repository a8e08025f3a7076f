// The Linux path expansion: an absolute, upper-case path without "." or
// ".." components, the same as resolving the components one by one on a
// stack; refused only when it, or a step on the way, would not fit.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/posix_path.h"

namespace {

bool Separator(char c) { return c == '/' || c == '\\'; }

// Resolves the components of text onto parts; longest is the longest the
// joined path got on the way.
void Resolve(std::string_view text, std::vector<std::string>& parts, std::size_t& longest) {
  std::string component;
  const auto flush = [&] {
    if (component.empty() || component == ".") {
    } else if (component == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      for (char& c : component) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
      parts.push_back(component);
      std::size_t length = 0;
      for (const std::string& part : parts) length += 1 + part.size();
      longest = std::max(longest, length);
    }
    component.clear();
  };
  for (char c : text) {
    if (Separator(c)) {
      flush();
    } else {
      component += c;
    }
  }
  flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view path = input.substr(0, split);
  const std::string current = "/" + std::string(split == std::string_view::npos ? "" : input.substr(split + 1));

  LongText absolute;
  const bool fits = ExpandPosixPath(path, current, absolute);

  std::vector<std::string> parts;
  std::size_t longest = 1;
  if (path.empty() || !Separator(path.front())) Resolve(current, parts, longest);
  Resolve(path, parts, longest);
  std::string model;
  for (const std::string& part : parts) model += "/" + part;
  if (model.empty()) model = "/";
  if (!path.empty() && Separator(path.back()) && model != "/") model += '/';
  longest = std::max(longest, model.size());

  FUZZ_CHECK(fits == (longest <= LongText::kMax));
  if (!fits) return 0;
  const std::string_view result = absolute.View();
  FUZZ_CHECK(result == model);
  FUZZ_CHECK(result.front() == '/');
  FUZZ_CHECK(result.find('\\') == std::string_view::npos);
  for (char c : result) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
  std::size_t position = 0;
  std::string_view component;
  while (NextPathComponent(result, position, component)) FUZZ_CHECK(component != "." && component != "..");
  LongText again;
  FUZZ_CHECK(ExpandPosixPath(result, "/ELSEWHERE", again) && again.View() == result);
  return 0;
}
