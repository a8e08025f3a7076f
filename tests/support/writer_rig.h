#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/mailer_config.h"
#include "output/packet_message.h"
#include "output/stored_message.h"
#include "support/memory_platform.h"
#include "platform/status.h"
#include "run/console.h"

using namespace std::literals;

// The typical event: this system 2:250/104, operator John Doe, netmail in
// C:\BT\NETMAIL, responses in C:\BT\INBOUND, the clock at 5 March 1990
// 09:05:07. The writers can be called directly once a response is open, or
// the whole run driven through the Binkley.Cfg in C:\BT.
struct WriterRig {
  static constexpr std::string_view kInbound = "C:\\BT\\INBOUND";
  static constexpr std::string_view kInboundShown = "C:\\Bt\\Inbound";
  static constexpr std::string_view kNetmail = "C:\\BT\\NETMAIL";
  static constexpr std::string_view kResponse = "C:\\BT\\INBOUND\\00FA0C1B.RSP";
  static constexpr std::string_view kResponseShown = "C:\\Bt\\Inbound\\00fa0c1b.Rsp";
  // The subject the driver gives 00FA0C1B.RSP, its NUL included.
  static constexpr std::string_view kSubject = "File Request Response Template Returned by 250/3099\0"sv;
  // The MSGID line of 2:250/104 at the rig's clock.
  static constexpr std::string_view kMsgIdLine = "\x01MSGID: 2:250/104 25f22bc3\r";
  // The fatal line of a run whose MSGID state could not be written.
  static constexpr std::string_view kStateFailure = "Unable to Write MSGID file 'C:\\Bt\\Netmail\\.Vq-Msgid'";

  WriterRig();

  // Puts a response file into the inbound directory, and for a direct call
  // opens it by its name (neither claimed nor leased: the writers take it
  // as it is handed to them), with the subject the driver gives
  // 00FA0C1B.RSP.
  void AddResponse(std::string_view name, std::string_view content);
  void OpenResponse(std::string_view name, std::string_view content);
  // A writer called directly on the open response, with its failure shown
  // on the console as the driver would show it. WritePacket ends with the
  // commit that ends a run's packet, however the append ended, and gives
  // the first failure; WriteStored likewise commits its batch.
  Status WriteStored();
  Status WritePacket();
  // A whole run with the given arguments after the program's name.
  int Run(std::vector<std::string> arguments);

  std::string Content(std::string_view path) const { return dos.FileContent(path).value_or("<missing>"); }
  // The names of the netmail directory but the MSGID state's.
  std::vector<std::string> MessageNames() const;

  MemoryPlatform dos;
  MailerConfig config;
  OutputBuffer output;
  ScopedDirectory inbound{dos};
  ScopedFile responseFile{dos};
  ResponseFile response;
  MessageTexts texts;
  ConvertedResponse done;
  int exitCode = 0;
  Console console{dos};
  ConsoleReporter reporter{console};
  MsgIdSerials serials{dos, config};
  // Made at the first write, with the configuration as the test left it.
  std::optional<StoredMessageWriter> stored;
  // Made when the inbound directory is first opened.
  std::optional<PacketWriter> packet;

 private:
  Status Shown(Status status);
};

// A little-endian word of a written file.
std::uint16_t WordAt(std::string_view bytes, std::size_t offset);
// How many times text occurs in the console output.
std::size_t Occurrences(std::string_view output, std::string_view text);
// A body of the given size holding every byte value but NUL, each LF after
// a CR, in a pattern that does not repeat at the body field's width.
std::string LongBody(std::size_t size);
// text count times over.
std::string Repeated(std::string_view text, std::size_t count);
