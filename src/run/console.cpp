#include "run/console.h"

#include <array>

void Print(RunContext& ctx, std::string_view text) { ctx.platform.WriteOutput(text); }

void PrintLine(RunContext& ctx, std::string_view text) {
  // One write for the line and its end, so that runs side by side never
  // split a line.
  std::array<char, LongText::kMax + 2> line;
  const std::size_t size = text.size() < LongText::kMax ? text.size() : LongText::kMax;
  text.copy(line.data(), size);
  line[size] = '\r';
  line[size + 1] = '\n';
  ctx.platform.WriteOutput(std::string_view(line.data(), size + 2));
}
