#include "platform/path_join.h"

#include "text/text_conversions.h"

PathText JoinPath(const Platform& platform, std::string_view directory, std::string_view name) {
  PathText path(directory);
  // The root "/" ends in its separator already.
  if (directory.empty() || !platform.IsSeparator(directory.back())) path.Append(platform.Separator());
  path.Append(name);
  return path;
}

// A separator starts a word, so the name is cased as it would be in the
// whole path.
PathText ShownPath(const Platform& platform, std::string_view shownDirectory, std::string_view name) {
  return JoinPath(platform, shownDirectory, DisplayCase(name));
}
