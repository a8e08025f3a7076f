/*
 * Composes file paths and the message texts that quote them; of these functions only JoinPath
 * reports a cut result.
 */
#include "run/path_join.h"

#include "text/text_conversions.h"

bool JoinPath(const RunContext& ctx, std::string_view directory, std::string_view name, PathText& path) {
  // The emptiness test guards back(); an empty directory still gets a separator, so with '/' the
  // name "A.RS1" becomes "/A.RS1".
  path.Assign(directory);
  // The root "/" ends in its separator already.
  const bool separatorFits =
      (!directory.empty() && ctx.platform.IsSeparator(directory.back())) || path.Append(ctx.platform.Separator());
  return path.Append(name) && separatorFits;
}

PathText ShownInboundPath(const RunContext& ctx, std::string_view name) {
  PathText path;
  // A cut path is still shown.
  JoinPath(ctx, ctx.run.inboundDir, name, path);
  return PathText(DisplayCase(path));
}

LongText QuotedText(std::string_view prefix, std::string_view text) {
  LongText quoted(prefix);
  quoted.Append(text);
  quoted.Append('\'');
  return quoted;
}

void AppendUndeleted(LongText& text, std::string_view temporary) {
  text.Append(QuotedText(", and unable to Delete '", temporary));
}
