/*
 * Gathers output text in one fixed buffer and passes it to the platform in large writes. The
 * reporter formats each step as a line and sends it through the console. Standard error bypasses
 * the buffer but empties it first, which keeps the two outputs in order.
 */
#include "run/console.h"

#include "platform/status.h"
#include "text/bounded_text.h"
#include "text/quoted_text.h"
#include "text/visible_text.h"

namespace {

constexpr std::string_view kProgramName = "vorquelin";

}  // namespace

void Console::Print(std::string_view text) {
  // Earlier text goes out first, so a text larger than the whole buffer can then be written
  // directly without overtaking it.
  if (text.size() > gathered_.size() - size_) Flush();
  if (text.size() > gathered_.size()) return platform_.WriteOutput(text);
  text.copy(gathered_.data() + size_, text.size());
  size_ += text.size();
}

void Console::PrintLine(std::string_view text) {
  const std::size_t size = text.size() < LongText::kMax ? text.size() : LongText::kMax;
  // Makes room for the text and its two end bytes together; otherwise the second Print could flush
  // between them and split the line.
  if (size + 2 > gathered_.size() - size_) Flush();
  Print(text.substr(0, size));
  Print("\r\n");
}

void Console::PrintError(std::string_view text) {
  Flush();
  // Nine bytes of name, two of separator, one line end, and four for each byte a DetailText can
  // hold.
  BoundedText<kProgramName.size() + 2 + 4 * DetailText::kMax + 1> line(kProgramName);
  line.Append(": ");
  (void)AppendVisible(line, text);
  line.Append('\n');
  platform_.WriteErrorOutput(line);
}

void Console::Flush() {
  if (size_ == 0) return;
  platform_.WriteOutput(std::string_view(gathered_.data(), size_));
  size_ = 0;
}

void ConsoleReporter::CreatingMessage(std::string_view messagePath, std::string_view responsePath) {
  LongText line("Creating ");
  line.Append(messagePath);
  line.Append(" from ");
  line.Append(responsePath);
  console_.PrintLine(line);
}

void ConsoleReporter::CreatingPacket(std::string_view packetPath) {
  LongText line("Creating:  ");
  line.Append(packetPath);
  console_.PrintLine(line);
}

void ConsoleReporter::AddingResponse(std::string_view responsePath) {
  LongText line("  Adding:  ");
  line.Append(responsePath);
  console_.PrintLine(line);
}

void ConsoleReporter::LeftAlone(std::string_view path, std::string_view why) {
  DetailText line(path);
  line.Append(": ");
  line.Append(why);
  line.Append(", left where it is");
  console_.PrintError(line);
}

void ConsoleReporter::WaitingForSerials(std::string_view netmailPath) {
  console_.Print("\r\n");
  console_.PrintLine(QuotedText("Waiting for another run's MSGID serials in '", netmailPath));
  console_.Flush();
}
