#pragma once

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
// directory, which it opens and lists at its first message.
class StoredMessageWriter {
 public:
  StoredMessageWriter(Platform& platform, const MailerConfig& config, OutputBuffer& output)
      : platform_(platform), config_(config), output_(output), netmail_(platform) {}

  // The response as the next message: written under a temporary name, made
  // durable, and only then given its number, so that no half message is
  // ever seen. When this fails, no message of the response is in place.
  Status Write(const ResponseFile& response, const MessageTexts& texts, MessageReporter& reporter,
               ConvertedResponse& done);

 private:
  Status PrepareNetmail();
  DosError WriteMessage(const ResponseFile& response, FileHandle file, const StoredMessageHeader& header,
                        ConvertedResponse& done);
  void NameMessage(std::int32_t number, BoundedText<16>& name, PathText& path) const;
  Status FailMessage(std::string_view what, DosError error, std::string_view path, std::string_view name,
                     const TemporaryName& temporary);
  PathText MessagePath(std::string_view name) const;

  Platform& platform_;
  const MailerConfig& config_;
  OutputBuffer& output_;
  ScopedDirectory netmail_;
  bool listed_ = false;
  std::int32_t nextNumber_ = 1;
  MessageStamp stamp_;
  MessageFields fields_;
};
