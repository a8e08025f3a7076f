#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "config/mailer_config.h"
#include "output/message_fields.h"
#include "output/message_headers.h"
#include "output/message_reporter.h"
#include "output/message_text.h"
#include "output/output_buffer.h"
#include "output/response_file.h"
#include "platform/scoped_file.h"
#include "platform/status.h"

// One above the highest number among the *.MSG names of the open netmail
// directory (1 when there is none; 32768 when 32767 is taken), from one
// listing that needs no order.
DosError ListMessageNumbers(Platform& platform, DirectoryHandle netmail, std::int32_t& next);

// Turns responses into the numbered stored messages of the netmail
// directory, which it opens and lists at its first message. Messages are
// committed in batches: each is written under a hidden temporary name, and
// a batch is made durable together, then each message is given its
// number, then the directory is synced once, so that no half message is
// ever seen and one journal commit serves a whole batch.
class StoredMessageWriter {
 public:
  static constexpr std::size_t kBatchSize = 64;

  StoredMessageWriter(Platform& platform, const MailerConfig& config, OutputBuffer& output, MsgIdSerials& serials)
      : platform_(platform), config_(config), output_(output), serials_(serials), netmail_(platform) {}
  StoredMessageWriter(const StoredMessageWriter&) = delete;
  StoredMessageWriter& operator=(const StoredMessageWriter&) = delete;
  // A batch not committed is dropped: its responses stay.
  ~StoredMessageWriter();

  // The response as the next message of the batch, announced with the
  // number it is to have and written under a temporary name. When this
  // fails the message is gone; the batch before it may still be committed.
  Status Write(const ResponseFile& response, const MessageTexts& texts, MessageReporter& reporter,
               ConvertedResponse& done);
  std::size_t Batched() const { return batched_; }
  bool BatchFull() const { return batched_ == kBatchSize; }

  // Puts the batch's messages in place, durably, in the order they were
  // written. A message another program's file took the number of meanwhile
  // takes the next free one (announced again). Placed(i) tells afterwards
  // whether message i of the batch is in place and durable, so that its
  // response may go: on a failure, those before it may be, those after it
  // are dropped.
  Status Commit(MessageReporter& reporter);
  bool Placed(std::size_t index) const { return placed_[index]; }

 private:
  struct Pending {
    FileHandle file = -1;
    TemporaryName temporary;
    std::int32_t number = 0;
    PathText responsePath;
  };

  Status PrepareNetmail();
  DosError WriteMessage(const ResponseFile& response, FileHandle file, const StoredMessageHeader& header,
                        ConvertedResponse& done);
  void NameMessage(std::int32_t number, BoundedText<16>& name, PathText& path) const;
  PathText MessagePath(std::string_view name) const;
  // Closes and removes the temporaries of the batch from first on; the
  // line of status says so when one cannot be removed.
  void DropFrom(std::size_t first, Status& status);
  Status SyncBatch(std::size_t& synced);
  Status PlaceBatch(std::size_t count, MessageReporter& reporter, std::size_t& placed);

  Platform& platform_;
  const MailerConfig& config_;
  OutputBuffer& output_;
  MsgIdSerials& serials_;
  ScopedDirectory netmail_;
  bool listed_ = false;
  std::int32_t nextNumber_ = 1;
  MessageStamp stamp_;
  MessageFields fields_;
  std::array<Pending, kBatchSize> batch_;
  std::size_t batched_ = 0;
  std::array<bool, kBatchSize> placed_{};
};
