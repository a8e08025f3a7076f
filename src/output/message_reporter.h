#pragma once

#include <string_view>

// Where a writer tells what it is doing, as it does it: the console lines
// of each step belong to whoever drives the writers.
class MessageReporter {
 public:
  // A stored message of a response has its name.
  virtual void CreatingMessage(std::string_view messagePath, std::string_view responsePath) = 0;
  // A new packet is about to be started.
  virtual void CreatingPacket(std::string_view packetPath) = 0;
  // A response is about to be added to the packet.
  virtual void AddingResponse(std::string_view responsePath) = 0;
  // A file that looks like a response is not converted, and stays, for
  // the reason why.
  virtual void LeftAlone(std::string_view path, std::string_view why) = 0;
  // Something is about to be made durable: what was told goes out first.
  virtual void BeforeSync() = 0;
  // Another run holds the MSGID serials of the netmail directory: the run
  // waits for it, having claimed nothing yet.
  virtual void WaitingForSerials(std::string_view netmailPath) = 0;

 protected:
  ~MessageReporter() = default;
};
