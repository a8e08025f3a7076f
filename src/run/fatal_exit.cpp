#include "run/fatal_exit.h"

#include "run/console.h"
#include "text/text_conversions.h"

Flow FatalExit(RunContext& ctx, std::string_view text, std::int16_t code) {
  BoundedText<16> ending(" - Exit (");
  ending.Append(DecimalText(code));
  ending.Append(")");
  // A long text is cut so that the line still says how the run ended.
  LongText line(text.substr(0, LongText::kMax - ending.Size()));
  line.Append(ending);
  PrintLine(ctx, line);
  return EndRun(ctx, code);
}

Flow EndRun(RunContext& ctx, int code) {
  ctx.exitCode = code;
  return Flow::kStop;
}
