/*
 * Sets up a small mailer system in memory and lets a test work on it in two ways. Direct calls
 * need OpenResponse first, which also makes the packet writer that WritePacket uses; WriteStored
 * makes its own on first use. Both hold the shared serials from Take to Release and pass their
 * outcome through Shown. Run hands only dos to the driver.
 */
#include "support/writer_rig.h"

#include "platform/path_join.h"
#include "run/run_driver.h"
#include "text/text_conversions.h"

WriterRig::WriterRig() {
  dos.SetCurrentDirectory("C:\\BT");
  dos.AddDirectory(kInbound);
  dos.AddDirectory(kNetmail);
  // A whole run gets its settings from this file and the direct calls from config, so a change to
  // one needs the same change in the other.
  dos.AddFile("C:\\BT\\BINKLEY.CFG", "SYSOP John Doe\r\nNETMAIL C:\\BT\\NETMAIL\r\nADDRESS 2:250/104\r\n");

  config.sysopName.Assign("John Doe\0"sv);
  config.netmailDir.Assign(kNetmail);
  config.netmailSpelt.Assign(kNetmail);
  config.zoneText.Assign("2");
  config.netText.Assign("250");
  config.nodeText.Assign("104");
  config.originAddress = {2, 250, 104};
  config.destinationAddress = {2, 250, 104};
  texts.fromName.Assign("Vorquelin\0"sv);
}

void WriterRig::AddResponse(std::string_view name, std::string_view content) {
  dos.AddFile(std::string(kInbound) + "\\" + std::string(name), content);
}

void WriterRig::OpenResponse(std::string_view name, std::string_view content) {
  AddResponse(name, content);
  texts.subject.Assign(kSubject);
  if (!inbound.IsOpen()) {
    (void)dos.OpenDirectory(kInbound, inbound.Handle());
    packet.emplace(dos, config, output, serials, inbound.Get(), kInbound, kInboundShown);
  }
  if (responseFile.IsOpen()) (void)responseFile.Close();
  response.name.Assign(name);
  response.shownPath = ShownPath(dos, kInboundShown, name);
  (void)dos.OpenFile(inbound.Get(), name, true, responseFile.Handle(), response.identity);
  response.handle = responseFile.Get();
}

Status WriterRig::Shown(Status status) {
  if (!status.Ok()) {
    // Nothing sets this back, so it still reads 1 after a later write succeeds.
    exitCode = 1;
    console.PrintLine(std::string(status.Line()) + " - Exit (1)");
  }
  console.Flush();
  return status;
}

Status WriterRig::WriteStored() {
  if (!stored) stored.emplace(dos, config, output, serials);
  serials.Take(reporter);
  const Status written = stored->Write(response, texts, done);
  std::size_t durable = 0;
  DirectorySync nothingAlongside;
  const Status committed = stored->Commit(reporter, durable, nothingAlongside);
  serials.Release();
  // The commit has run even after a failed write, but its own failure counts only when the write
  // went well.
  return Shown(written.Ok() ? committed : written);
}

Status WriterRig::WritePacket() {
  serials.Take(reporter);
  const Status written = packet->Append(response, texts, reporter, done);
  std::size_t durable = 0;
  const Status committed = packet->Commit(reporter, durable);
  serials.Release();
  return Shown(written.Ok() ? committed : written);
}

int WriterRig::Run(std::vector<std::string> arguments) {
  dos.SetArguments(std::move(arguments));
  return RunVorquelin(dos);
}

std::uint16_t WordAt(std::string_view bytes, std::size_t offset) {
  // Without the inner casts a low byte from 0x80 up could be sign-extended and spoil the high
  // half. Bytes 1B 0C give 0x0C1B, or 3099; offset + 1 must lie inside bytes.
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

std::size_t Occurrences(std::string_view output, std::string_view text) {
  std::size_t count = 0;
  // The search goes on one past the start of a match, so overlaps count: "aa" occurs twice in
  // "aaa".
  for (std::size_t at = output.find(text); at != std::string_view::npos; at = output.find(text, at + 1)) ++count;
  return count;
}

std::string LongBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // 9 and 13 change places, so that every LF follows a CR.
    const int value = 1 + static_cast<int>(i % 251);
    // Index 8 turns 9 into CR and index 9 stays LF, while index 12 turns 13 into a tab. The values
    // run from 1 to 251 and start over at index 251.
    body[i] = static_cast<char>(value == 9 ? 13 : value == 13 ? 9 : value);
  }
  return body;
}

std::vector<std::string> WriterRig::MessageNames() const {
  std::vector<std::string> names = dos.Names(kNetmail);
  std::erase(names, ".VQ-MSGID");
  return names;
}

std::string Repeated(std::string_view text, std::size_t count) {
  std::string repeated;
  repeated.reserve(text.size() * count);
  for (std::size_t i = 0; i < count; ++i) repeated += text;
  return repeated;
}
