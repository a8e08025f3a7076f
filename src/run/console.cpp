#include "run/console.h"

#include <array>

#include "text/bounded_text.h"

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
  LongText line("vorquelin: ");
  line.Append(path);
  line.Append(": ");
  line.Append(why);
  line.Append(", left where it is\n");
  platform_.WriteErrorOutput(line);
}
