#include "platform/path_join.h"

#include "text/text_conversions.h"

bool JoinPath(const Platform& platform, std::string_view directory, std::string_view name, PathText& path) {
  path.Assign(directory);
  // The root "/" ends in its separator already.
  const bool separatorFits =
      (!directory.empty() && platform.IsSeparator(directory.back())) || path.Append(platform.Separator());
  return path.Append(name) && separatorFits;
}

// A separator starts a word, so the name is cased as it would be in the
// whole path.
PathText ShownPath(const Platform& platform, std::string_view shownDirectory, std::string_view name) {
  PathText path;
  JoinPath(platform, shownDirectory, DisplayCase(name), path);
  return path;
}
