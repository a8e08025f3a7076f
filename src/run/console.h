#pragma once

#include <string_view>

#include "output/message_reporter.h"
#include "platform/platform.h"

// Console text goes to standard output.
void Print(Platform& platform, std::string_view text);
// The text and a CR LF line end.
void PrintLine(Platform& platform, std::string_view text);
// "vorquelin: " + text, a line of standard error, whole, its control
// characters written out.
void PrintError(Platform& platform, std::string_view text);

// The writers' steps as console lines.
class ConsoleReporter final : public MessageReporter {
 public:
  explicit ConsoleReporter(Platform& platform) : platform_(platform) {}

  void CreatingMessage(std::string_view messagePath, std::string_view responsePath) override;
  void CreatingPacket(std::string_view packetPath) override;
  void AddingResponse(std::string_view responsePath) override;
  // On standard error, as the program's own line.
  void LeftAlone(std::string_view path, std::string_view why) override;

 private:
  Platform& platform_;
};
