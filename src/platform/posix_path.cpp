#include "platform/posix_path.h"

#include "text/text_conversions.h"

namespace {

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// Appends the components of path to absolute, which holds "/" or more.
void AddComponents(std::string_view path, LongText& absolute, bool& fits) {
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSlash(path[end])) ++end;
    const std::string_view component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      while (absolute.Size() > 1 && absolute.Last() != '/') absolute.RemoveLast();
      if (absolute.Size() > 1) absolute.RemoveLast();
      continue;
    }
    if (absolute.Last() != '/') fits = absolute.Append('/') && fits;
    for (char c : component) fits = absolute.Append(UpperAscii(c)) && fits;
  }
}

}  // namespace

bool ExpandPosixPath(std::string_view path, std::string_view currentDirectory, LongText& absolute) {
  absolute.Assign("/");
  bool fits = true;
  if (path.empty() || !IsSlash(path.front())) AddComponents(currentDirectory, absolute, fits);
  AddComponents(path, absolute, fits);
  if (!path.empty() && IsSlash(path.back()) && absolute.Last() != '/') fits = absolute.Append('/') && fits;
  return fits;
}
