#include "output/packet_message.h"

#include "output/message_headers.h"
#include "output/message_text.h"
#include "run/console.h"
#include "run/io_status.h"
#include "run/path_join.h"
#include "run/version.h"
#include "text/date_texts.h"
#include "text/msgid_line.h"
#include "text/text_conversions.h"

namespace {

constexpr std::string_view kTearLine = "--- Vorquelin(p) v" VORQUELIN_VERSION " ";
constexpr std::uint8_t kEndOfPacket[2] = {0, 0};
constexpr std::uint32_t kPacketHeaderSize = 58;

// How the packet stood before this call, to put it back on a failure.
struct PacketBefore {
  bool created = false;    // this call made the file
  std::uint32_t size = 0;  // its length before the call
};

PathText PacketPath(const RunContext& ctx) {
  const NodeAddress& address = ctx.config.destinationAddress;
  const std::uint8_t net[2] = {static_cast<std::uint8_t>(address.net), static_cast<std::uint8_t>(address.net >> 8)};
  const std::uint8_t node[2] = {static_cast<std::uint8_t>(address.node),
                                static_cast<std::uint8_t>(address.node >> 8)};
  LongText name(HexText(net, 2));
  name.Append(HexText(node, 2));
  name.Append(".PKT");
  PathText path;
  JoinPath(ctx, ctx.run.inboundDir, name, path);
  return PathText(DisplayCase(path));
}

// Whether an existing file ends with the end-of-packet word after a header,
// so that a message can take that word's place.
DosError CheckPacketEnd(RunContext& ctx, FileHandle file, std::uint32_t size, bool& wellEnded) {
  wellEnded = false;
  if (size < kPacketHeaderSize + sizeof kEndOfPacket) return DosError::kNone;
  std::uint8_t last[2] = {1, 1};
  std::size_t got = 0;
  if (const DosError error = Track(ctx, ctx.platform.Seek(file, size - 2)); error != DosError::kNone) return error;
  if (const DosError error = Track(ctx, ctx.platform.Read(file, last, got)); error != DosError::kNone) return error;
  wellEnded = got == 2 && last[0] == 0 && last[1] == 0;
  return DosError::kNone;
}

DosError WritePackedMessage(RunContext& ctx, FileHandle file, const PacketBefore& before,
                            const PacketHeader& packetHeader, const PackedMessageHeader& messageHeader) {
  if (before.size == 0) {
    if (const DosError error = WriteOut(ctx, file, packetHeader); error != DosError::kNone) return error;
  } else if (const DosError error = Track(ctx, ctx.platform.Seek(file, before.size - 2)); error != DosError::kNone) {
    return error;
  }
  const NotifyFields& notify = ctx.notify;
  const std::span<const std::uint8_t> pieces[] = {
      messageHeader,
      notify.dateTime,
      std::span(notify.toName.data(), ctx.config.sysopName.Size()),
      std::span(notify.fromName.data(), ctx.run.fromName.Size()),
      std::span(notify.subject.data(), ctx.run.subject.Size()),
      std::span(notify.msgId.data(), ctx.msgId.line.Size()),
  };
  for (const auto piece : pieces) {
    if (const DosError error = WriteOut(ctx, file, piece); error != DosError::kNone) return error;
  }
  if (const DosError error = CopyResponseBody(ctx, file); error != DosError::kNone) return error;
  if (const DosError error = WriteMessageTail(ctx, file, kTearLine); error != DosError::kNone) return error;
  return WriteOut(ctx, file, kEndOfPacket);
}

// Puts the packet back as it was: a created one goes, an existing one loses
// what was appended and gets its end-of-packet word back.
void RestorePacket(RunContext& ctx, FileHandle file, std::string_view path, const PacketBefore& before) {
  if (before.created) {
    ctx.platform.Close(file);
    ctx.platform.Delete(path);
    return;
  }
  if (before.size >= 2) {
    ctx.platform.Seek(file, before.size - 2);
    ctx.platform.Write(file, kEndOfPacket);
  }
  ctx.platform.Truncate(file, before.size);
  ctx.platform.Close(file);
}

}  // namespace

Flow WritePacketMessage(RunContext& ctx) {
  ctx.messageAttribute = kPackedMessageAttribute;
  BuildMsgIdLine(ctx);
  RefreshDateTexts(ctx);
  RefreshTimeTexts(ctx);
  const PacketHeader packetHeader = FillPacketHeader(ctx.clock, ctx.config);

  SetNulFilledField(ctx.notify.fromName, ctx.run.fromName);
  SetNulFilledField(ctx.notify.toName, ctx.config.sysopName);
  SetNulFilledField(ctx.notify.subject, ctx.run.subject);
  RefreshTimeTexts(ctx);
  RefreshDateTexts(ctx);
  ctx.notify.dateTime = ComposeDateText(ctx.clockTexts, DateForm::kPacket);
  const PackedMessageHeader messageHeader = FillPackedMessageHeader(ctx.config, ctx.messageAttribute);

  const PathText path = PacketPath(ctx);
  PacketBefore before;
  FileHandle file = -1;
  // Only a missing packet is created; one that is there but cannot be
  // opened is never emptied.
  if (Track(ctx, ctx.platform.Open(path, file)) != DosError::kNone) {
    TakePendingIo(ctx);
    before.created = true;
    Track(ctx, ctx.platform.CreateNew(path, file));
  }
  if (TakePendingIo(ctx) != DosError::kNone) return FatalExit(ctx, QuotedText("Unable to Open PKT file '", path), 1);

  if (!before.created) {
    bool wellEnded = false;
    const bool known = Track(ctx, ctx.platform.Size(file, before.size)) == DosError::kNone &&
                       CheckPacketEnd(ctx, file, before.size, wellEnded) == DosError::kNone;
    if (!known) {
      ctx.platform.Close(file);
      return FatalExit(ctx, QuotedText("Unable to Read PKT file '", path), 1);
    }
    if (before.size != 0 && !wellEnded) {
      ctx.platform.Close(file);
      return FatalExit(ctx, QuotedText("Not a Packet, left untouched: '", path), 1);
    }
  }

  if (before.created) {
    LongText line("Creating:  ");
    line.Append(path);
    PrintLine(ctx, line);
  }
  LongText line("  Adding:  ");
  line.Append(ctx.run.responsePath);
  PrintLine(ctx, line);

  const bool written = WritePackedMessage(ctx, file, before, packetHeader, messageHeader) == DosError::kNone;
  if (!written) {
    RestorePacket(ctx, file, path, before);
    return FatalExit(ctx, QuotedText("Unable to Write PKT file '", path), 1);
  }
  if (Track(ctx, ctx.platform.Close(file)) != DosError::kNone) {
    // The descriptor is gone; what was written may not have reached the disk.
    FileHandle again = -1;
    if (before.created) {
      ctx.platform.Delete(path);
    } else if (ctx.platform.Open(path, again) == DosError::kNone) {
      RestorePacket(ctx, again, path, before);
    }
    return FatalExit(ctx, QuotedText("Unable to Write PKT file '", path), 1);
  }
  return Flow::kContinue;
}
