#include "output/packet_message.h"

#include "output/message_headers.h"
#include "output/message_text.h"
#include "output/packet_walk.h"
#include "run/console.h"
#include "run/path_join.h"
#include "run/version.h"
#include "text/date_texts.h"
#include "text/msgid_line.h"
#include "text/text_conversions.h"

namespace {

constexpr std::string_view kTearLine = "--- Vorquelin(p) v" VORQUELIN_VERSION " ";
constexpr std::uint8_t kEndOfPacket[2] = {0, 0};
constexpr std::uint64_t kPacketHeaderSize = 58;
// CR, the tear line, CR and NUL after the body.
constexpr std::uint64_t kTailSize = 3 + kTearLine.size();

FoundName PacketName(const RunContext& ctx) {
  const NodeAddress& address = ctx.config.destinationAddress;
  const std::uint8_t net[2] = {static_cast<std::uint8_t>(address.net), static_cast<std::uint8_t>(address.net >> 8)};
  const std::uint8_t node[2] = {static_cast<std::uint8_t>(address.node),
                                static_cast<std::uint8_t>(address.node >> 8)};
  FoundName name(HexText(net, 2));
  name.Append(HexText(node, 2));
  name.Append(".PKT");
  return name;
}

// Closes and removes the draft; false when its temporary could not be
// removed.
bool AbandonDraft(RunContext& ctx) {
  PacketDraft& draft = ctx.packet;
  if (!draft.started) return true;
  draft.started = false;
  draft.messages = 0;
  draft.pending.clear();
  if (ctx.packetFile.IsOpen()) (void)ctx.packetFile.Close();
  return ctx.platform.Delete(ctx.inbound.Get(), draft.temporary) == DosError::kNone;
}

Flow FailDraft(RunContext& ctx, std::string_view what) {
  LongText text = QuotedText(what, ctx.packet.path);
  if (!AbandonDraft(ctx)) AppendUndeleted(text, ctx.packet.temporary);
  return FatalExit(ctx, text, 1);
}

// The file holds the packet as it stands, to the offset where this run's
// messages go.
Flow BeginAppending(RunContext& ctx, std::uint64_t offset) {
  ctx.packet.end = ctx.packet.appendStart = offset;
  ctx.output.Clear();
  ctx.output.ResetFlushed();
  return Flow::kContinue;
}

// After a failed write or read the draft keeps the messages that are surely
// on file, whole; the others' responses stay for the next run.
Flow KeepWholeMessages(RunContext& ctx) {
  PacketDraft& draft = ctx.packet;
  const std::uint64_t onFile = draft.appendStart + ctx.output.Flushed();
  std::uint64_t keep = draft.appendStart;
  std::size_t kept = 0;
  while (kept < draft.pending.size() && draft.pending[kept].messageEnd <= onFile) {
    keep = draft.pending[kept++].messageEnd;
  }
  draft.pending.resize(kept);
  draft.messages = static_cast<int>(kept);
  const FileHandle file = ctx.packetFile.Get();
  if (ctx.platform.Truncate(file, keep) != DosError::kNone || ctx.platform.Seek(file, keep) != DosError::kNone) {
    return FailDraft(ctx, "Unable to Write PKT file '");
  }
  (void)BeginAppending(ctx, keep);
  return FatalExit(ctx, QuotedText("Unable to Write PKT file '", draft.path), 1);
}

// Copies the existing packet into the draft, walking it whole on the way.
Flow CopyExistingPacket(RunContext& ctx, const PacketHeader& packetHeader) {
  PacketDraft& draft = ctx.packet;
  ScopedFile existing(ctx.platform);
  // Opened for writing too: a packet this system may not change is never
  // replaced.
  if (ctx.platform.OpenFile(ctx.inbound.Get(), draft.existingName, true, existing.Handle(),
                            draft.existingIdentity) != DosError::kNone) {
    return FailDraft(ctx, "Unable to Open PKT file '");
  }
  PacketWalk walk;
  auto& buffer = ctx.notify.body;
  for (;;) {
    std::size_t got = 0;
    if (ctx.platform.Read(existing.Get(), buffer, got) != DosError::kNone) {
      return FailDraft(ctx, "Unable to Read PKT file '");
    }
    if (got == 0) break;
    walk.Take(std::span(buffer.data(), got));
    if (walk.Broken()) break;
    if (ctx.platform.Write(ctx.packetFile.Get(), std::span(buffer.data(), got)) != DosError::kNone) {
      return FailDraft(ctx, "Unable to Write PKT file '");
    }
  }
  switch (walk.Finish()) {
    case PacketWalk::Verdict::kMalformed:
      return FailDraft(ctx, "Not a Packet, left untouched: '");
    case PacketWalk::Verdict::kEmpty:
      // An empty file of the packet's name is given a header.
      if (ctx.platform.Write(ctx.packetFile.Get(), packetHeader) != DosError::kNone) {
        return FailDraft(ctx, "Unable to Write PKT file '");
      }
      return BeginAppending(ctx, kPacketHeaderSize);
    case PacketWalk::Verdict::kWellFormed:
      if (ctx.platform.Seek(ctx.packetFile.Get(), walk.EndWordOffset()) != DosError::kNone) {
        return FailDraft(ctx, "Unable to Write PKT file '");
      }
      return BeginAppending(ctx, walk.EndWordOffset());
  }
  return Flow::kContinue;
}

Flow StartDraft(RunContext& ctx, const PacketHeader& packetHeader) {
  PacketDraft& draft = ctx.packet;
  const FoundName name = PacketName(ctx);
  draft.path = ShownInboundPath(ctx, name);
  EntryKind kind = EntryKind::kMissing;
  if (ctx.platform.FindEntry(ctx.inbound.Get(), name, draft.existingName, kind) != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Read PKT file '", draft.path), 1);
  }
  if (kind == EntryKind::kDirectory) return FatalExit(ctx, QuotedText("Unable to Open PKT file '", draft.path), 1);
  if (kind == EntryKind::kOther) {
    return FatalExit(ctx, QuotedText("Not a Packet, left untouched: '", draft.path), 1);
  }
  draft.existed = kind == EntryKind::kRegularFile;
  if (draft.existed) draft.path = ShownInboundPath(ctx, draft.existingName);
  if (!draft.existed) draft.existingName = name;
  if (ctx.platform.CreateTemporary(ctx.inbound.Get(), ctx.packetFile.Handle(), draft.temporary) !=
      DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Open PKT file '", draft.path), 1);
  }
  draft.started = true;
  draft.messages = 0;
  if (draft.existed) return CopyExistingPacket(ctx, packetHeader);

  LongText line("Creating:  ");
  line.Append(draft.path);
  PrintLine(ctx, line);
  if (ctx.platform.Write(ctx.packetFile.Get(), packetHeader) != DosError::kNone) {
    return FailDraft(ctx, "Unable to Write PKT file '");
  }
  return BeginAppending(ctx, kPacketHeaderSize);
}

// The packed message; length is what it added to the draft.
DosError WritePackedMessage(RunContext& ctx, const PackedMessageHeader& messageHeader, std::uint64_t& length) {
  const FileHandle file = ctx.packetFile.Get();
  const NotifyFields& notify = ctx.notify;
  const std::span<const std::uint8_t> pieces[] = {
      messageHeader,
      notify.dateTime,
      std::span(notify.toName.data(), ctx.config.sysopName.Size()),
      std::span(notify.fromName.data(), ctx.run.fromName.Size()),
      std::span(notify.subject.data(), ctx.run.subject.Size()),
      std::span(notify.msgId.data(), ctx.msgId.line.Size()),
  };
  length = kTailSize;
  for (const auto piece : pieces) {
    if (const DosError error = WriteOut(ctx, file, piece); error != DosError::kNone) return error;
    length += piece.size();
  }
  if (const DosError error = CopyResponseBody(ctx, file); error != DosError::kNone) return error;
  length += ctx.run.responseBytesWritten;
  return WriteMessageTail(ctx, file, kTearLine);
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

  PacketDraft& draft = ctx.packet;
  if (!draft.started && StartDraft(ctx, packetHeader) == Flow::kStop) return Flow::kStop;

  LongText line("  Adding:  ");
  line.Append(ctx.run.responsePath);
  PrintLine(ctx, line);

  std::uint64_t length = 0;
  if (WritePackedMessage(ctx, messageHeader, length) != DosError::kNone) return KeepWholeMessages(ctx);
  draft.end += length;
  ++draft.messages;
  return Flow::kContinue;
}

Flow CommitPacketDraft(RunContext& ctx) {
  PacketDraft& draft = ctx.packet;
  if (!draft.started) return Flow::kContinue;
  if (draft.messages == 0) {
    if (!AbandonDraft(ctx)) {
      return FatalExit(ctx, QuotedText("Unable to Delete '", draft.temporary), 1);
    }
    return Flow::kContinue;
  }
  const DirectoryHandle inbound = ctx.inbound.Get();
  if (WriteOut(ctx, ctx.packetFile.Get(), kEndOfPacket) != DosError::kNone ||
      FlushOut(ctx, ctx.packetFile.Get()) != DosError::kNone ||
      ctx.platform.Sync(ctx.packetFile.Get()) != DosError::kNone || ctx.packetFile.Close() != DosError::kNone) {
    return FailDraft(ctx, "Unable to Write PKT file '");
  }
  // A packet that changed since it was copied (a tosser took it, say) is
  // not overwritten with its old messages.
  if (draft.existed) {
    FileIdentity now;
    if (ctx.platform.Identify(inbound, draft.existingName, now) != DosError::kNone ||
        now != draft.existingIdentity) {
      return FailDraft(ctx, "Unable to Write PKT file '");
    }
  }
  if (ctx.platform.MoveIntoPlace(inbound, draft.temporary, draft.existingName, draft.existed) != DosError::kNone) {
    return FailDraft(ctx, "Unable to Write PKT file '");
  }
  draft.started = false;
  if (ctx.platform.SyncDirectory(inbound) != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Write PKT file '", draft.path), 1);
  }
  return Flow::kContinue;
}
