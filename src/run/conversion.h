#pragma once

#include <cstddef>
#include <string_view>

#include "config/mailer_config.h"
#include "output/message_reporter.h"
#include "output/msgid_serials.h"
#include "output/output_buffer.h"
#include "output/response_file.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "run/inbound_listing.h"
#include "run/mode_writer.h"
#include "run/response_ledger.h"

// The one owner of "a response is deleted only after its message is
// durable": the mode's writer and the ledger of the responses, paired.
// Each response is opened and claimed, its message written, and, when the
// mode's batch is full (or the run ends), the messages are committed and
// the responses of the durable ones settled.
class Conversion {
 public:
  // The inbound directory, open, as the system knows it and as it is shown.
  Conversion(Platform& platform, const MailerConfig& config, OutputBuffer& output, MsgIdSerials& serials,
             DirectoryHandle inbound, std::string_view inboundPath, std::string_view inboundShown, bool packetMode)
      : writer_(platform, config, output, serials, inbound, inboundPath, inboundShown, packetMode),
        ledger_(platform, inbound, inboundPath, inboundShown, writer_.HeldAtOnce()) {}

  // Puts back the claims an earlier run left (see ResponseLedger).
  Status RestoreClaims(InboundListing& listing, MessageReporter& reporter) {
    return ledger_.RestoreClaims(listing, reporter);
  }
  // Room for the run's responses and messages, so that none costs an
  // allocation.
  Status Reserve(std::size_t responses);
  // One listed response as its message; a full batch is committed and
  // settled at once.
  Status Convert(const ListedResponse& listed, const MessageTexts& texts, MessageReporter& reporter);
  // The messages written since the last commit go into place; the
  // responses of those that are durable go, the others stay, and every
  // change to the inbound directory is durable. The first failure is
  // returned.
  Status CommitAndSettle(MessageReporter& reporter);

 private:
  // laterSync: another commit follows, which the inbound directory's
  // sync may go with.
  Status Settle(MessageReporter& reporter, bool laterSync);

  ModeWriter writer_;
  ResponseLedger ledger_;
};
