/*
 * Resolves paths as text alone, without asking the file system, so ".." drops the component
 * written before it even where that is a symbolic link. Expansion starts from "/", adds the
 * current directory for a relative path, then the path itself.
 */
#include "platform/posix_path.h"

#include "text/text_conversions.h"

namespace {

// Appends the components of path to absolute, which holds "/" or more.
void AddComponents(std::string_view path, LongText& absolute, bool& fits) {
  std::size_t position = 0;
  std::string_view component;
  while (NextPathComponent(path, position, component)) {
    if (component == ".") continue;
    // From "/A/B" this removes "B", then the separator, leaving "/A"; the size tests keep the
    // root.
    if (component == "..") {
      while (absolute.Size() > 1 && absolute.Last() != '/') absolute.RemoveLast();
      if (absolute.Size() > 1) absolute.RemoveLast();
      continue;
    }
    // Append stands before fits so that it still runs after an earlier failure, while the flag
    // stays false.
    if (absolute.Last() != '/') fits = absolute.Append('/') && fits;
    for (char c : component) fits = absolute.Append(UpperAscii(c)) && fits;
  }
}

}  // namespace

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

bool NextPathComponent(std::string_view path, std::size_t& position, std::string_view& component) {
  while (position < path.size() && IsPathSeparator(path[position])) ++position;
  if (position >= path.size()) return false;
  const std::size_t start = position;
  while (position < path.size() && !IsPathSeparator(path[position])) ++position;
  component = path.substr(start, position - start);
  return true;
}

bool ExpandPosixPath(std::string_view path, std::string_view currentDirectory, LongText& absolute) {
  absolute.Assign("/");
  bool fits = true;
  if (path.empty() || !IsPathSeparator(path.front())) AddComponents(currentDirectory, absolute, fits);
  AddComponents(path, absolute, fits);
  if (!path.empty() && IsPathSeparator(path.back()) && absolute.Last() != '/') fits = absolute.Append('/') && fits;
  return fits;
}
