#include "run/fatal_exit.h"

#include "run/console.h"
#include "run/io_status.h"
#include "text/text_conversions.h"

Flow FatalExit(RunContext& ctx, std::string_view text, std::int16_t code) {
  // The report is the last word of the run: a pending error must not hide it.
  TakePendingIo(ctx);
  LongText line(text);
  line.Append(" - Exit (");
  line.Append(DecimalText(code));
  line.Append(")");
  PrintLine(ctx, line);
  return EndRun(ctx, code);
}

Flow EndRun(RunContext& ctx, int code) {
  ctx.exitCode = code;
  return Flow::kStop;
}
