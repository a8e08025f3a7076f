/*
 * Turns a listed response into a written message and settles the ledger once messages are
 * committed. Convert opens, writes and records in that order, and stops at the first failure.
 */
#include "run/conversion.h"

Status Conversion::Reserve(std::size_t responses) {
  if (Status status = writer_.Reserve(responses); !status.Ok()) return status;
  return ledger_.Reserve(responses);
}

Status Conversion::Convert(const ListedResponse& listed, const MessageTexts& texts, MessageReporter& reporter) {
  const ResponseFile* response = nullptr;
  // An Ok status with a null response means there is nothing to write, and the run goes on.
  if (Status opened = ledger_.Open(listed, reporter, response); !opened.Ok() || response == nullptr) return opened;
  ConvertedResponse done;
  if (Status written = writer_.Write(*response, texts, reporter, done); !written.Ok()) return written;
  if (Status kept = ledger_.Written(done); !kept.Ok()) return kept;
  return writer_.MustCommit() ? Settle(reporter, true) : Status();
}

Status Conversion::CommitAndSettle(MessageReporter& reporter) { return Settle(reporter, false); }

// The inbound directory's sync a settlement left goes with the next
// commit's files.
Status Conversion::Settle(MessageReporter& reporter, bool laterSync) {
  std::size_t durable = 0;
  DirectorySync inbound;
  inbound.directory = ledger_.DeferredSync();
  const Status committed = writer_.Commit(reporter, durable, inbound);
  // Runs even when the commit failed: the messages counted in durable still need their responses
  // settled.
  const Status settled = ledger_.Settle(durable, inbound, laterSync);
  return committed.Ok() ? settled : committed;
}
