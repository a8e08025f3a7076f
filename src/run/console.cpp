#include "run/console.h"

void Print(RunContext& ctx, std::string_view text) { ctx.platform.WriteOutput(text); }

void PrintLine(RunContext& ctx, std::string_view text) {
  Print(ctx, text);
  Print(ctx, "\r\n");
}
