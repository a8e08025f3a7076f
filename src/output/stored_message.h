#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "config/mailer_config.h"
#include "output/directory_sync.h"
#include "output/message_fields.h"
#include "output/message_headers.h"
#include "output/message_reporter.h"
#include "output/message_text.h"
#include "output/msgid_serials.h"
#include "output/output_buffer.h"
#include "output/response_file.h"
#include "platform/scoped_file.h"
#include "platform/status.h"
#include "text/text_conversions.h"

// One above the highest number among the *.MSG names of the open netmail
// directory (1 when there is none; 32768 when 32767 is taken), from one
// listing that needs no order.
SystemError ListMessageNumbers(Platform& platform, DirectoryHandle netmail, std::int32_t& next);

// Turns responses into the numbered stored messages of the netmail
// directory, which it opens and lists at its first message. Messages are
// committed in batches: each is written as a temporary with no name, or a
// hidden one where the file system cannot make unnamed files, and a batch
// is made durable together, then each message is given its number (never
// replacing anything that holds it), then the directory is synced once, so
// that no half message is ever seen and one journal commit serves a whole
// batch.
class StoredMessageWriter {
 public:
  static constexpr std::size_t kBatchSize = 64;
  static_assert(kBatchSize <= MsgIdSerials::kMostFiles, "a batch is synced with the MSGID state at once");

  StoredMessageWriter(Platform& platform, const MailerConfig& config, OutputBuffer& output, MsgIdSerials& serials)
      : platform_(platform),
        config_(config),
        netmailShown_(DisplayCase(config.netmailDir)),
        output_(output),
        serials_(serials),
        ownNetmail_(platform) {}
  StoredMessageWriter(const StoredMessageWriter&) = delete;
  StoredMessageWriter& operator=(const StoredMessageWriter&) = delete;
  // A batch not committed is dropped: its responses stay.
  ~StoredMessageWriter();

  // The response as the next message of the batch, written under a
  // temporary name. When this fails the message is gone; the batch before
  // it may still be committed.
  Status Write(const ResponseFile& response, const MessageTexts& texts, ConvertedResponse& done);
  bool BatchFull() const { return batched_ == kBatchSize; }

  // Puts the batch's messages in place, durably, in the order they were
  // written, each announced as it gets its number. A message another
  // program's file took the number of meanwhile takes the next free one.
  // durable tells how many of the batch, from its first, are in place and
  // durable, so that their responses may go: on a failure, those after
  // them are dropped. A message whose write failed is announced after
  // them, as begun under its number, before its failure is reported.
  // The alongside directory's entries are synced with the batch (see
  // MsgIdSerials::SyncWith); where that fails, no message of the batch
  // goes into place, and the directory's owner reports it.
  Status Commit(MessageReporter& reporter, std::size_t& durable, DirectorySync& alongside);

 private:
  struct Pending {
    FileHandle file;
    TemporaryName temporary;  // empty for an unnamed one
    std::int32_t number = 0;
    PathText responsePath;
  };

  Status PrepareNetmail();
  SystemError WriteMessage(const ResponseFile& response, FileHandle file, const StoredMessageHeader& header,
                           ConvertedResponse& done);
  void NameMessage(std::int32_t number, BoundedText<16>& name, PathText& path) const;
  PathText MessagePath(std::string_view name) const;
  // line + message number's path as shown + "'", for that message file.
  Status MessageFailure(std::string_view line, std::int32_t number, SystemError error) const;
  // Closes and removes the temporaries of the batch from first on; the
  // line of status says so when one cannot be removed.
  void DropFrom(std::size_t first, Status& status);
  SystemError CreateTemporary(Pending& pending);
  SystemError MoveIntoPlace(const Pending& pending, std::string_view name);
  Status SyncBatch(std::size_t& synced, DirectorySync& alongside);
  Status PlaceBatch(std::size_t count, MessageReporter& reporter, std::size_t& placed);
  Status CommitBatch(MessageReporter& reporter, std::size_t& durable, DirectorySync& alongside);

  Platform& platform_;
  const MailerConfig& config_;
  const PathText netmailShown_;
  OutputBuffer& output_;
  MsgIdSerials& serials_;
  // The netmail directory: the MSGID state's where it has it open, or the
  // writer's own.
  DirectoryHandle netmail_;
  ScopedDirectory ownNetmail_;
  // The number and response of the message whose write failed, still to
  // be announced; the response empty when there is none.
  std::int32_t failedNumber_ = 0;
  PathText failedWrite_;
  bool listed_ = false;
  std::int32_t nextNumber_ = 1;
  MessageStamp stamp_;
  MessageFields fields_;
  std::array<Pending, kBatchSize> batch_;
  std::size_t batched_ = 0;
  bool unnamedTemporaries_ = true;  // until the file system says it has none
};
