#include "run/console.h"

#include <array>

#include "platform/status.h"
#include "text/bounded_text.h"
#include "text/visible_text.h"

namespace {

constexpr std::string_view kProgramName = "vorquelin";

}  // namespace

void Print(Platform& platform, std::string_view text) { platform.WriteOutput(text); }

void PrintLine(Platform& platform, std::string_view text) {
  // One write for the line and its end, so that runs side by side never
  // split a line.
  std::array<char, LongText::kMax + 2> line;
  const std::size_t size = text.size() < LongText::kMax ? text.size() : LongText::kMax;
  text.copy(line.data(), size);
  line[size] = '\r';
  line[size + 1] = '\n';
  platform.WriteOutput(std::string_view(line.data(), size + 2));
}

void PrintError(Platform& platform, std::string_view text) {
  BoundedText<kProgramName.size() + 2 + 4 * DetailText::kMax + 1> line(kProgramName);
  line.Append(": ");
  (void)AppendVisible(line, text);
  line.Append('\n');
  platform.WriteErrorOutput(line);
}

void ConsoleReporter::CreatingMessage(std::string_view messagePath, std::string_view responsePath) {
  LongText line("Creating ");
  line.Append(messagePath);
  line.Append(" from ");
  line.Append(responsePath);
  PrintLine(platform_, line);
}

void ConsoleReporter::CreatingPacket(std::string_view packetPath) {
  LongText line("Creating:  ");
  line.Append(packetPath);
  PrintLine(platform_, line);
}

void ConsoleReporter::AddingResponse(std::string_view responsePath) {
  LongText line("  Adding:  ");
  line.Append(responsePath);
  PrintLine(platform_, line);
}

void ConsoleReporter::LeftAlone(std::string_view path, std::string_view why) {
  DetailText line(path);
  line.Append(": ");
  line.Append(why);
  line.Append(", left where it is");
  PrintError(platform_, line);
}
