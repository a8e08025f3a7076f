/*
 * Builds an in-memory DOS disk and a run context filled in as if the configuration had already
 * been read, so that tests can exercise the packet writer alone or drive a whole run. A test puts
 * a response into the inbound directory, opens it so that the run fields point at it, then writes
 * and commits the packet. The free functions below help to check the bytes that come out.
 */
#include "writer_rig.h"

#include "output/packet_message.h"
#include "run/run_driver.h"
#include "text/text_conversions.h"

WriterRig::WriterRig() {
  dos.SetCurrentDirectory("C:\\BT");
  dos.AddDirectory(kInbound);
  dos.AddDirectory(kNetmail);
  dos.AddFile("C:\\BT\\BINKLEY.CFG", "SYSOP John Doe\r\nNETMAIL C:\\BT\\NETMAIL\r\nADDRESS 2:250/104\r\n");

  MailerConfig& config = ctx.config;
  // The sv literal counts the written-out NUL, so this view has 9 characters, not 8.
  config.sysopName.Assign("John Doe\0"sv);
  config.netmailDir.Assign(kNetmail);
  config.netmailSpelt.Assign(kNetmail);
  config.zoneText.Assign("2");
  config.netText.Assign("250");
  config.nodeText.Assign("104");
  config.originAddress = {2, 250, 104};
  config.destinationAddress = {2, 250, 104};
  ctx.run.fromName.Assign("Vorquelin\0"sv);
  ctx.run.inboundDir.Assign(kInbound);
}

void WriterRig::AddResponse(std::string_view name, std::string_view content) {
  dos.AddFile(std::string(kInbound) + "\\" + std::string(name), content);
}

void WriterRig::OpenResponse(std::string_view name, std::string_view content) {
  AddResponse(name, content);
  ctx.run.subject.Assign(kSubject);
  ctx.run.responsePath.Assign(DisplayCase(std::string(kInbound) + "\\" + std::string(name)));
  ctx.run.responseFile = -1;
  // The directory is opened only once; later responses go through the handle already held in
  // ctx.inbound.
  if (!ctx.inbound.IsOpen()) (void)dos.OpenDirectory(kInbound, ctx.inbound.Handle());
  (void)dos.OpenFile(ctx.inbound.Get(), name, true, ctx.run.responseFile, ctx.run.responseIdentity);
}

Flow WriterRig::WritePacket() {
  // The draft is committed however the writer ended, as at the end of a run.
  const Flow written = WritePacketMessage(ctx);
  const Flow committed = CommitPacketDraft(ctx);
  // A stop from the writer outranks the result of the commit; otherwise the commit decides.
  return written == Flow::kStop ? Flow::kStop : committed;
}

int WriterRig::Run(std::vector<std::string> arguments) {
  dos.SetArguments(std::move(arguments));
  return RunVorquelin(ctx);
}

std::uint16_t WordAt(std::string_view bytes, std::size_t offset) {
  // Low byte first: bytes 34 12 (hex) give 0x1234. The casts to uint8_t keep bytes from 0x80 up
  // from being sign-extended into the high byte. Both offset and offset + 1 must lie inside bytes.
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

std::size_t Occurrences(std::string_view output, std::string_view text) {
  std::size_t count = 0;
  // Moving on by one character counts overlapping matches too: "aa" occurs twice in "aaa".
  for (std::size_t at = output.find(text); at != std::string_view::npos; at = output.find(text, at + 1)) ++count;
  return count;
}

std::string LongBody(std::size_t size) {
  std::string body(size, '\0');
  // Values run from 1 to 251 and start again, so no byte is NUL, and bytes 256 apart differ, which
  // shows up a block that was lost or written twice.
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(1 + i % 251);
  return body;
}
