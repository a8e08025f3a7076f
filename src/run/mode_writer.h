#pragma once

#include <cstddef>
#include <string_view>

#include "config/mailer_config.h"
#include "output/message_reporter.h"
#include "output/msgid_serials.h"
#include "output/output_buffer.h"
#include "output/packet_message.h"
#include "output/response_file.h"
#include "output/stored_message.h"
#include "platform/platform.h"
#include "platform/status.h"

// The writer of the run's mode: stored messages in the netmail directory,
// or packed messages in the inbound packet. Either way a commit ends the
// messages written since the last one and tells how many of them, from the
// first, are durable.
class ModeWriter {
 public:
  // The inbound directory, open, as the system knows it and as it is shown.
  ModeWriter(Platform& platform, const MailerConfig& config, OutputBuffer& output, MsgIdSerials& serials,
             DirectoryHandle inbound, std::string_view inboundPath, std::string_view inboundShown, bool packetMode)
      : packetMode_(packetMode), stored_(platform, config, output, serials),
        packet_(platform, config, output, serials, inbound, inboundPath, inboundShown) {}

  // Room for the run's messages, so that none costs an allocation.
  Status Reserve(std::size_t messages) { return packetMode_ ? packet_.Reserve(messages) : Status(); }
  Status Write(const ResponseFile& response, const MessageTexts& texts, MessageReporter& reporter,
               ConvertedResponse& done) {
    return packetMode_ ? packet_.Append(response, texts, reporter, done)
                       : stored_.Write(response, texts, done);
  }
  // The messages written wait for a commit as long as the mode lets them:
  // a batch of stored messages, the whole run for a packet.
  bool MustCommit() const { return !packetMode_ && stored_.BatchFull(); }
  // How many responses stay open until a commit: those of a batch of
  // stored messages; none for a packet, whose messages are whole in the
  // draft once written.
  std::size_t HeldAtOnce() const { return packetMode_ ? 0 : StoredMessageWriter::kBatchSize; }
  // The alongside directory is synced with a batch of stored messages; a
  // packet's commit leaves it alone.
  Status Commit(MessageReporter& reporter, std::size_t& durable, DirectorySync& alongside) {
    return packetMode_ ? packet_.Commit(reporter, durable) : stored_.Commit(reporter, durable, alongside);
  }

 private:
  const bool packetMode_;
  StoredMessageWriter stored_;
  PacketWriter packet_;
};
