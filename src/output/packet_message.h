#pragma once

#include <cstdint>
#include <vector>

#include "config/mailer_config.h"
#include "output/message_fields.h"
#include "output/message_headers.h"
#include "output/message_reporter.h"
#include "output/message_text.h"
#include "output/output_buffer.h"
#include "output/response_file.h"
#include "platform/scoped_file.h"
#include "platform/status.h"

// Builds the run's packet: this system's inbound packet copied into a
// hidden temporary in the inbound directory, checked whole on the way, or
// a new one when there is none; this run's messages appended there; and
// the whole moved into place of the packet at the end. The messages are
// gathered in the output buffer and written when it is full, so a message
// may be whole in the draft before it is on file.
class PacketWriter {
 public:
  // The inbound directory as the system knows it and as it is shown.
  PacketWriter(Platform& platform, const MailerConfig& config, OutputBuffer& output, MsgIdSerials& serials,
               DirectoryHandle inbound, std::string_view inboundPath, std::string_view inboundShown)
      : platform_(platform), config_(config), output_(output), serials_(serials), inbound_(inbound),
        inboundPath_(inboundPath), inboundShown_(inboundShown), file_(platform) {}

  // Room for the messages of the run, so that none costs an allocation.
  Status Reserve(std::size_t messages);

  // Appends the response as one packed message, starting the draft at the
  // first. After a failure the draft keeps the messages surely on file:
  // those appended before it, from the first, maybe not all.
  Status Append(const ResponseFile& response, const MessageTexts& texts, MessageReporter& reporter,
                ConvertedResponse& done);

  // Puts the draft's whole messages in place of the packet, durably; when
  // it fails, the packet stays as it was. durable tells how many of the
  // messages appended, from the first, are in place: it may fail after
  // that too, when the packet it replaced cannot be removed.
  Status Commit(MessageReporter& reporter, std::size_t& durable);

 private:
  struct Draft {
    bool started = false;
    bool existed = false;           // a packet was there: it is replaced
    FoundName existingName;         // its real name
    FileIdentity existingIdentity;  // what it was when it was copied
    TemporaryName temporary;
    std::uint64_t end = 0;          // where the next message goes: after the last whole one
    std::uint64_t appendStart = 0;  // where this run's first message went
    PathText path;                  // the packet as shown
  };

  Status StartDraft(const PacketHeader& packetHeader, MessageReporter& reporter);
  Status CopyExistingPacket(const PacketHeader& packetHeader);
  void BeginAppending(std::uint64_t offset);
  SystemError WritePackedMessage(const ResponseFile& response, const MessageTexts& texts,
                              const PackedMessageHeader& messageHeader, ConvertedResponse& done,
                              std::uint64_t& length);
  Status KeepWholeMessages(SystemError error);
  Status PutInPlace();
  PathText PacketPath() const;
  Status Explained(std::string_view line, std::string_view why) const;
  SystemError AbandonDraft();
  Status UndeletedTemporary(SystemError error) const;
  Status FailDraft(std::string_view what, SystemError error);

  Platform& platform_;
  const MailerConfig& config_;
  OutputBuffer& output_;
  MsgIdSerials& serials_;
  const DirectoryHandle inbound_;
  const std::string_view inboundPath_;
  const std::string_view inboundShown_;
  ScopedFile file_;
  Draft draft_;
  // A message was begun and not ended: what it left in the output is
  // dropped before anything more is written.
  bool messageOpen_ = false;
  // Where each of this run's whole messages in the draft ends.
  std::vector<std::uint64_t> messageEnds_;
  // The packet it replaced could not be removed: why.
  SystemError oldPacketLeft_ = DosError::kNone;
  MessageStamp stamp_;
  MessageFields fields_;
};
