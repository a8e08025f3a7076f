#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "output/message_reporter.h"
#include "platform/platform.h"

// Standard output, gathered: the lines of a batch of messages go out in
// one write. Whatever is gathered goes out before anything is made
// durable, before a line of standard error, before the run waits, and at
// the end, so that a reader of both outputs sees every line in its order.
// A write holds whole lines only, so that runs side by side never split
// one.
class Console {
 public:
  explicit Console(Platform& platform) : platform_(platform) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  ~Console() { Flush(); }

  void Print(std::string_view text);
  // The text and a CR LF line end.
  void PrintLine(std::string_view text);
  // "vorquelin: " + text, a line of standard error, whole, its control
  // characters written out.
  void PrintError(std::string_view text);
  void Flush();

 private:
  Platform& platform_;
  std::array<char, 16384> gathered_;
  std::size_t size_ = 0;
};

// The writers' steps as console lines.
class ConsoleReporter final : public MessageReporter {
 public:
  explicit ConsoleReporter(Console& console) : console_(console) {}

  void CreatingMessage(std::string_view messagePath, std::string_view responsePath) override;
  void CreatingPacket(std::string_view packetPath) override;
  void AddingResponse(std::string_view responsePath) override;
  // On standard error, as the program's own line.
  void LeftAlone(std::string_view path, std::string_view why) override;
  void BeforeSync() override { console_.Flush(); }
  // On a line of its own after the scan line, out before the wait.
  void WaitingForSerials(std::string_view netmailPath) override;

 private:
  Console& console_;
};
