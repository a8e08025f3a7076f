#include "output/packet_message.h"

#include <new>

#include "output/packet_walk.h"
#include "platform/path_join.h"
#include "text/date_texts.h"
#include "text/quoted_text.h"
#include "text/text_conversions.h"
#include "text/version.h"

namespace {

constexpr std::string_view kTearLine = "--- Vorquelin(p) v" VORQUELIN_VERSION " ";
constexpr std::uint8_t kEndOfPacket[2] = {0, 0};
constexpr std::uint64_t kPacketHeaderSize = 58;
// CR, the tear line, CR and NUL after the body.
constexpr std::uint64_t kTailSize = 3 + kTearLine.size();

FoundName PacketName(const MailerConfig& config) {
  const NodeAddress& address = config.destinationAddress;
  const std::uint8_t net[2] = {static_cast<std::uint8_t>(address.net), static_cast<std::uint8_t>(address.net >> 8)};
  const std::uint8_t node[2] = {static_cast<std::uint8_t>(address.node),
                                static_cast<std::uint8_t>(address.node >> 8)};
  FoundName name(HexText(net, 2));
  name.Append(HexText(node, 2));
  name.Append(".PKT");
  return name;
}

}  // namespace

// A failure of the packet that is no system error: why, in words.
Status PacketWriter::Explained(std::string_view line, std::string_view why) const {
  DetailText detail(PacketPath());
  detail.Append(": ");
  detail.Append(why);
  return Status::Explained(line, detail);
}

// The packet as the system knows it, or will once it is made.
PathText PacketWriter::PacketPath() const {
  return JoinPath(platform_, inboundPath_, draft_.existed ? draft_.existingName : platform_.NewFileName(draft_.existingName));
}

Status PacketWriter::Reserve(std::size_t messages) {
  try {
    messageEnds_.reserve(messages);
  } catch (const std::bad_alloc&) {
    return Status::OutOfMemory();
  }
  return {};
}

// Closes and removes the draft; the error is why its temporary could not
// be removed.
SystemError PacketWriter::AbandonDraft() {
  if (!draft_.started) return DosError::kNone;
  draft_.started = false;
  messageOpen_ = false;
  messageEnds_.clear();
  if (file_.IsOpen()) (void)file_.Close();
  return platform_.Delete(inbound_, draft_.temporary);
}

Status PacketWriter::FailDraft(std::string_view what, SystemError error) {
  Status status = Status::Failure(QuotedText(what, draft_.path), error, PacketPath());
  if (AbandonDraft() != DosError::kNone) status.AppendToLine(UndeletedNote(draft_.temporary));
  return status;
}

// A temporary of the inbound directory that is left behind; the next run
// removes it.
Status PacketWriter::UndeletedTemporary(SystemError error) const {
  return Status::Failure(QuotedText("Unable to Delete '", ShownPath(platform_, inboundShown_, draft_.temporary)),
                         error, JoinPath(platform_, inboundPath_, draft_.temporary));
}

// The file holds the packet as it stands, to the offset where this run's
// messages go.
void PacketWriter::BeginAppending(std::uint64_t offset) {
  draft_.end = draft_.appendStart = offset;
  messageOpen_ = false;
  output_.Clear();
  output_.ResetFlushed();
}

// After a failed write or read the draft keeps the messages that are surely
// on file, whole; the others' responses stay for the next run.
Status PacketWriter::KeepWholeMessages(SystemError error) {
  const std::uint64_t onFile = draft_.appendStart + output_.Flushed();
  std::uint64_t keep = draft_.appendStart;
  std::size_t kept = 0;
  while (kept < messageEnds_.size() && messageEnds_[kept] <= onFile) keep = messageEnds_[kept++];
  messageEnds_.erase(messageEnds_.begin() + static_cast<std::ptrdiff_t>(kept), messageEnds_.end());
  const FileHandle file = file_.Get();
  if (const SystemError cut = platform_.Truncate(file, keep); cut != DosError::kNone) {
    return FailDraft("Unable to Write PKT file '", cut);
  }
  if (const SystemError moved = platform_.Seek(file, keep); moved != DosError::kNone) {
    return FailDraft("Unable to Write PKT file '", moved);
  }
  BeginAppending(keep);
  return Status::Failure(QuotedText("Unable to Write PKT file '", draft_.path), error, PacketPath());
}

// Copies the existing packet into the draft, walking it whole on the way.
// The copy goes through the output buffer, which holds nothing of this
// run's messages yet.
Status PacketWriter::CopyExistingPacket(const PacketHeader& packetHeader) {
  ScopedFile existing(platform_);
  // Opened for writing too: a packet this system may not change is never
  // replaced.
  if (const SystemError error =
          platform_.OpenFile(inbound_, draft_.existingName, true, existing.Handle(), draft_.existingIdentity);
      error != DosError::kNone) {
    return FailDraft("Unable to Open PKT file '", error);
  }
  // The tosser and the mailer read and delete the new packet as they did
  // the old one.
  if (const SystemError error = platform_.MatchOwnership(existing.Get(), file_.Get()); error != DosError::kNone) {
    return FailDraft("Unable to Write PKT file '", error);
  }
  PacketWalk walk;
  output_.Clear();
  const std::span<std::uint8_t> buffer = output_.Free();
  for (;;) {
    std::size_t got = 0;
    if (const SystemError error = platform_.Read(existing.Get(), buffer, got); error != DosError::kNone) {
      return FailDraft("Unable to Read PKT file '", error);
    }
    if (got == 0) break;
    walk.Take(buffer.first(got));
    if (walk.Broken()) break;
    if (const SystemError error = platform_.Write(file_.Get(), buffer.first(got)); error != DosError::kNone) {
      return FailDraft("Unable to Write PKT file '", error);
    }
  }
  switch (walk.Finish()) {
    case PacketWalk::Verdict::kMalformed: {
      Status status =
          Explained(QuotedText("Not a Packet, left untouched: '", draft_.path), "not a whole type-2 packet");
      if (AbandonDraft() != DosError::kNone) status.AppendToLine(UndeletedNote(draft_.temporary));
      return status;
    }
    case PacketWalk::Verdict::kEmpty:
      // An empty file of the packet's name is given a header.
      if (const SystemError error = platform_.Write(file_.Get(), packetHeader); error != DosError::kNone) {
        return FailDraft("Unable to Write PKT file '", error);
      }
      BeginAppending(kPacketHeaderSize);
      return {};
    case PacketWalk::Verdict::kWellFormed:
      if (const SystemError error = platform_.Seek(file_.Get(), walk.EndWordOffset()); error != DosError::kNone) {
        return FailDraft("Unable to Write PKT file '", error);
      }
      BeginAppending(walk.EndWordOffset());
      return {};
  }
  return {};
}

Status PacketWriter::StartDraft(const PacketHeader& packetHeader, MessageReporter& reporter) {
  const FoundName name = PacketName(config_);
  draft_.path = ShownPath(platform_, inboundShown_, name);
  EntryKind kind = EntryKind::kMissing;
  draft_.existed = false;
  draft_.existingName = name;
  if (const SystemError error = platform_.FindEntry(inbound_, name, draft_.existingName, kind);
      error != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Read PKT file '", draft_.path), error, PacketPath());
  }
  if (kind == EntryKind::kDirectory) {
    return Explained(QuotedText("Unable to Open PKT file '", draft_.path), "a directory");
  }
  if (kind == EntryKind::kOther) {
    return Explained(QuotedText("Not a Packet, left untouched: '", draft_.path), "not a regular file");
  }
  draft_.existed = kind == EntryKind::kRegularFile;
  if (draft_.existed) draft_.path = ShownPath(platform_, inboundShown_, draft_.existingName);
  if (!draft_.existed) draft_.existingName = name;
  if (const SystemError error = platform_.CreateTemporary(inbound_, file_.Handle(), draft_.temporary);
      error != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Open PKT file '", draft_.path), error, PacketPath());
  }
  draft_.started = true;
  messageEnds_.clear();
  if (draft_.existed) return CopyExistingPacket(packetHeader);

  reporter.CreatingPacket(draft_.path);
  if (const SystemError error = platform_.Write(file_.Get(), packetHeader); error != DosError::kNone) {
    return FailDraft("Unable to Write PKT file '", error);
  }
  BeginAppending(kPacketHeaderSize);
  return {};
}

// The packed message; length is what it added to the draft.
SystemError PacketWriter::WritePackedMessage(const ResponseFile& response, const MessageTexts& texts,
                                          const PackedMessageHeader& messageHeader, ConvertedResponse& done,
                                          std::uint64_t& length) {
  const FileHandle file = file_.Get();
  const std::span<const std::uint8_t> pieces[] = {
      messageHeader,
      fields_.dateTime,
      std::span(fields_.toName.data(), config_.sysopName.Size()),
      std::span(fields_.fromName.data(), texts.fromName.Size()),
      std::span(fields_.subject.data(), texts.subject.Size()),
      std::span(fields_.msgId.data(), stamp_.msgId.line.Size()),
  };
  length = kTailSize;
  for (const auto piece : pieces) {
    if (const SystemError error = WriteOut(platform_, output_, file, piece); error != DosError::kNone) return error;
    length += piece.size();
  }
  if (const SystemError error = CopyResponseBody(platform_, output_, response, file, done); error != DosError::kNone) {
    return error;
  }
  length += done.bytesWritten;
  return WriteMessageTail(platform_, output_, file, kTearLine);
}

Status PacketWriter::Append(const ResponseFile& response, const MessageTexts& texts, MessageReporter& reporter,
                            ConvertedResponse& done) {
  done = ConvertedResponse{};
  // The clock is read again for the packet header and again for the
  // message's date, in the order packets have always been stamped in (a
  // test pins it): not to be merged into one reading.
  StampMsgId(platform_, config_, serials_, stamp_);
  StampDate(platform_, stamp_);
  StampTime(platform_, stamp_);
  const PacketHeader packetHeader = FillPacketHeader(stamp_.clock, config_);

  FillTextFields(texts, config_, stamp_, fields_);
  StampTime(platform_, stamp_);
  StampDate(platform_, stamp_);
  fields_.dateTime = ComposeDateText(stamp_.texts, DateForm::kPacket);
  const PackedMessageHeader messageHeader = FillPackedMessageHeader(config_, kPackedMessageAttribute);

  if (!draft_.started) {
    if (Status status = StartDraft(packetHeader, reporter); !status.Ok()) return status;
  }
  reporter.AddingResponse(response.shownPath);

  std::uint64_t length = 0;
  messageOpen_ = true;
  if (const SystemError error = WritePackedMessage(response, texts, messageHeader, done, length);
      error != DosError::kNone) {
    return KeepWholeMessages(error);
  }
  messageOpen_ = false;
  draft_.end += length;
  messageEnds_.push_back(draft_.end);
  return {};
}

Status PacketWriter::Commit(MessageReporter& reporter, std::size_t& durable) {
  durable = 0;
  if (!draft_.started) return {};
  // A message cut short by something other than a failed write (no memory
  // left, say) has left its beginning behind the whole ones.
  if (messageOpen_) {
    if (Status status = KeepWholeMessages(DosError::kGeneralFailure); !draft_.started) return status;
  }
  if (messageEnds_.empty()) {
    if (const SystemError error = AbandonDraft(); error != DosError::kNone) return UndeletedTemporary(error);
    return {};
  }
  const FileHandle file = file_.Get();
  if (const SystemError error = WriteOut(platform_, output_, file, kEndOfPacket); error != DosError::kNone) {
    return FailDraft("Unable to Write PKT file '", error);
  }
  if (const SystemError error = FlushOut(platform_, output_, file); error != DosError::kNone) {
    return FailDraft("Unable to Write PKT file '", error);
  }
  reporter.BeforeSync();
  DirectorySync nothingAlongside;
  const MsgIdSerials::Synced synced = serials_.SyncWith(std::span(&file, 1), nothingAlongside);
  if (!synced.stateFailure.Ok()) {
    Status status = synced.stateFailure;
    if (AbandonDraft() != DosError::kNone) status.AppendToLine(UndeletedNote(draft_.temporary));
    return status;
  }
  if (synced.files == 0) return FailDraft("Unable to Write PKT file '", synced.fileError);
  if (const SystemError error = file_.Close(); error != DosError::kNone) {
    return FailDraft("Unable to Write PKT file '", error);
  }
  if (Status status = PutInPlace(); !status.Ok()) return status;
  draft_.started = false;
  // In place: whatever happens now, the responses are in the packet, and
  // a failed sync of the directory keeps them for the next run.
  if (const SystemError error = platform_.SyncDirectory(inbound_); error != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Write PKT file '", draft_.path), error, PacketPath());
  }
  durable = messageEnds_.size();
  if (oldPacketLeft_ != DosError::kNone) return UndeletedTemporary(oldPacketLeft_);
  return {};
}

// The draft takes the packet's place. An existing packet is swapped out in
// one step and then checked: if what came out is not the packet that was
// copied (a tosser took it and something else came, say), it is swapped
// back, and nothing of it is lost.
Status PacketWriter::PutInPlace() {
  if (draft_.existed) {
    const SystemError exchanged = platform_.Exchange(inbound_, draft_.temporary, draft_.existingName);
    if (exchanged == DosError::kNone) {
      FileIdentity out;
      const SystemError identified = platform_.Identify(inbound_, draft_.temporary, out);
      if (identified == DosError::kNone && SameFile(out, draft_.existingIdentity)) {
        // The old packet is a temporary now; should it stay, the next run
        // removes it.
        oldPacketLeft_ = platform_.Delete(inbound_, draft_.temporary);
        return {};
      }
      if (const SystemError back = platform_.Exchange(inbound_, draft_.temporary, draft_.existingName);
          back != DosError::kNone) {
        draft_.started = false;
        return Status::Failure(QuotedText("Unable to Write PKT file '", draft_.path), back, PacketPath());
      }
      return FailDraft("Unable to Write PKT file '", identified != DosError::kNone ? identified : DosError::kFileExists);
    }
    if (exchanged != DosError::kInvalidFunction) return FailDraft("Unable to Write PKT file '", exchanged);
    // No exchange here: a packet that changed since it was copied is not
    // overwritten with its old messages.
    FileIdentity now;
    const SystemError identified = platform_.Identify(inbound_, draft_.existingName, now);
    if (identified != DosError::kNone || !SameFile(now, draft_.existingIdentity)) {
      return FailDraft("Unable to Write PKT file '", identified != DosError::kNone ? identified : DosError::kFileExists);
    }
  }
  if (const SystemError error = platform_.MoveIntoPlace(inbound_, draft_.temporary, draft_.existingName, draft_.existed);
      error != DosError::kNone) {
    return FailDraft("Unable to Write PKT file '", error);
  }
  return {};
}
