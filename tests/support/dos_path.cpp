/*
 * Builds an absolute, upper-case DOS path by stacking components: the current directory's go in
 * first unless the path starts with a backslash, then the path's own. Both share one list, so a
 * ".." in the path can take away parts of the current directory: "..\x" in "BT\INBOUND" on drive C
 * gives "C:\BT\X".
 */
#include "support/dos_path.h"

#include <vector>

#include "text/text_conversions.h"

namespace {

void AddComponents(std::string_view text, std::vector<std::string>& parts) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\\', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    std::string upper;
    for (char c : part) upper += UpperAscii(c);
    parts.push_back(upper);
  }
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

}  // namespace

char DriveOf(std::string_view path, char currentDrive) {
  return HasDrive(path) ? UpperAscii(path[0]) : UpperAscii(currentDrive);
}

std::string ExpandDosPath(std::string_view path, char currentDrive, std::string_view currentDirectory) {
  const char drive = DriveOf(path, currentDrive);
  std::string_view rest = HasDrive(path) ? path.substr(2) : path;
  std::vector<std::string> parts;
  if (rest.empty() || rest.front() != '\\') AddComponents(currentDirectory, parts);
  AddComponents(rest, parts);

  std::string result{drive, ':', '\\'};
  for (std::size_t i = 0; i < parts.size(); ++i) result += (i ? "\\" : "") + parts[i];
  // The list loses a trailing backslash, so it is put back here, except at the root, which already
  // ends in one.
  if (!parts.empty() && !rest.empty() && rest.back() == '\\') result += '\\';
  return result;
}
