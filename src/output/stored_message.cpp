#include "output/stored_message.h"

#include <algorithm>

#include "platform/path_join.h"
#include "text/date_texts.h"
#include "text/quoted_text.h"
#include "text/text_conversions.h"
#include "text/version.h"

namespace {

constexpr std::string_view kTearLine = "--- Vorquelin v" VORQUELIN_VERSION " ";
// "-32767.MSG": the longest name a message number gives.
constexpr std::size_t kLongestMessageName = 10;

// The number a message name stands for: after leading blanks and one
// sign, decimal, or hexadecimal after "$", from 0 to 32767 as written; any
// other name, a negative number or one that would wrap included, counts as
// 0, so that no new message is given a negative or wrapped name.
std::int32_t MessageNumberOf(std::string_view name) {
  std::string_view text = name.substr(0, name.find('.'));
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  const bool hex = text.starts_with('$');
  std::uint32_t value = 0;
  if (negative || !DigitsValue(hex ? text.substr(1) : text, hex ? 16 : 10, INT16_MAX, value)) return 0;
  return static_cast<std::int32_t>(value);
}

class HighestNumber final : public MatchVisitor {
 public:
  void Found(std::string_view name) override {
    const std::int32_t value = MessageNumberOf(name);
    if (!any_ || value > highest_) highest_ = value;
    any_ = true;
  }
  std::int32_t Next() const { return any_ ? highest_ + 1 : 1; }

 private:
  bool any_ = false;
  std::int32_t highest_ = 0;
};

}  // namespace

SystemError ListMessageNumbers(Platform& platform, DirectoryHandle netmail, std::int32_t& next) {
  HighestNumber highest;
  if (const SystemError error = platform.ListMatches(netmail, "*.MSG", highest); error != DosError::kNone) {
    return error;
  }
  next = highest.Next();
  return DosError::kNone;
}

SystemError StoredMessageWriter::WriteMessage(const ResponseFile& response, FileHandle file,
                                           const StoredMessageHeader& header, ConvertedResponse& done) {
  output_.Clear();
  if (const SystemError error = WriteOut(platform_, output_, file, header); error != DosError::kNone) return error;
  if (const SystemError error =
          WriteOut(platform_, output_, file, std::span(fields_.msgId.data(), stamp_.msgId.line.Size()));
      error != DosError::kNone) {
    return error;
  }
  if (const SystemError error = CopyResponseBody(platform_, output_, response, file, done); error != DosError::kNone) {
    return error;
  }
  if (const SystemError error = WriteMessageTail(platform_, output_, file, kTearLine); error != DosError::kNone) {
    return error;
  }
  return FlushOut(platform_, output_, file);
}

// "N.MSG" and the path shown for it.
void StoredMessageWriter::NameMessage(std::int32_t number, BoundedText<16>& name, PathText& path) const {
  name.Assign(DecimalText(number));
  name.Append(".MSG");
  path = ShownPath(platform_, netmailShown_, name);
}

// A message file as the system knows it.
PathText StoredMessageWriter::MessagePath(std::string_view name) const {
  return JoinPath(platform_, config_.netmailSpelt, platform_.NewFileName(name));
}

Status StoredMessageWriter::MessageFailure(std::string_view line, std::int32_t number, SystemError error) const {
  BoundedText<16> name;
  PathText path;
  NameMessage(number, name, path);
  return Status::Failure(QuotedText(line, path), error, MessagePath(name));
}

// Opens the netmail directory and reads its numbers, once per run.
Status StoredMessageWriter::PrepareNetmail() {
  if (listed_) return {};
  netmail_ = serials_.Netmail();
  if (!netmail_.IsOpen()) {
    const SystemError opened = platform_.OpenDirectory(config_.netmailSpelt, ownNetmail_.Handle());
    if (opened == DosError::kPathNotFound) return MessageFailure("Unable to Open MSG file '", 1, opened);
    if (opened != DosError::kNone) {
      return Status::Failure(QuotedText("Unable to Read Directory '", netmailShown_), opened, config_.netmailSpelt);
    }
    netmail_ = ownNetmail_.Get();
  }
  if (const SystemError error = ListMessageNumbers(platform_, netmail_, nextNumber_); error != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Read Directory '", netmailShown_), error, config_.netmailSpelt);
  }
  if (const SystemError error = platform_.RemoveStaleTemporaries(netmail_); error != DosError::kNone) {
    return Status::Failure(QuotedText("Unable to Remove Temporary Files in '", netmailShown_), error, config_.netmailSpelt);
  }
  listed_ = true;
  return {};
}

StoredMessageWriter::~StoredMessageWriter() {
  Status ignored;
  DropFrom(0, ignored);
}

Status StoredMessageWriter::Write(const ResponseFile& response, const MessageTexts& texts, ConvertedResponse& done) {
  done = ConvertedResponse{};

  // A cut path could empty or number against another directory.
  if (config_.netmailDir.Size() + 1 + kLongestMessageName > PathText::kMax) {
    return Status::Failure(QuotedText("Netmail Directory too long '", netmailShown_),
                           DosError::kPathNotFound, config_.netmailSpelt);
  }
  if (Status status = PrepareNetmail(); !status.Ok()) return status;
  const std::int32_t number = nextNumber_;
  if (number > INT16_MAX) {
    return Status::Failure(QuotedText("No MSG number left after 32767 in '", netmailShown_),
                           DosError::kFileExists, config_.netmailSpelt);
  }

  // A message that cannot be begun takes no serial. The clock is read
  // again for each field, in the order the messages have always been
  // stamped in (a test pins it): a message made across a second's turn
  // keeps the fields it always had. Not to be merged into one reading.
  StampMsgId(platform_, config_, serials_, stamp_);
  FillTextFields(texts, config_, stamp_, fields_);
  StampTime(platform_, stamp_);
  StampDate(platform_, stamp_);
  fields_.dateTime = ComposeDateText(stamp_.texts, DateForm::kStoredMessage);
  const StoredMessageHeader header = FillStoredMessageHeader(fields_, config_, kStoredMessageAttribute);

  Pending& pending = batch_[batched_];
  if (const SystemError error = CreateTemporary(pending); error != DosError::kNone) {
    pending.file = {};
    return MessageFailure("Unable to Open MSG file '", number, error);
  }
  pending.number = number;
  pending.responsePath = response.shownPath;
  ++batched_;
  if (const SystemError error = WriteMessage(response, pending.file, header, done); error != DosError::kNone) {
    Status status = MessageFailure("Unable to Write MSG file '", number, error);
    DropFrom(batched_ - 1, status);
    failedNumber_ = number;
    failedWrite_ = response.shownPath;
    return status;
  }
  ++nextNumber_;
  return {};
}

// Unnamed where the file system has it: a crash then leaves nothing of it,
// and no other run need tell it from a temporary of its own.
SystemError StoredMessageWriter::CreateTemporary(Pending& pending) {
  pending.temporary.Clear();
  if (unnamedTemporaries_) {
    const SystemError created = platform_.CreateUnnamedTemporary(netmail_, pending.file);
    if (created != DosError::kInvalidFunction) return created;
    unnamedTemporaries_ = false;
  }
  return platform_.CreateTemporary(netmail_, pending.file, pending.temporary);
}

// A message without a name yet, named or not, is given its number.
SystemError StoredMessageWriter::MoveIntoPlace(const Pending& pending, std::string_view name) {
  if (pending.temporary.Empty()) return platform_.LinkIntoPlace(netmail_, pending.file, name);
  return platform_.MoveIntoPlace(netmail_, pending.temporary, name, false);
}

void StoredMessageWriter::DropFrom(std::size_t first, Status& status) {
  for (std::size_t i = first; i < batched_; ++i) {
    if (batch_[i].file.IsOpen()) (void)platform_.Close(batch_[i].file);
    batch_[i].file = {};
    if (batch_[i].temporary.Empty()) continue;
    if (platform_.Delete(netmail_, batch_[i].temporary) != DosError::kNone && !status.Ok()) {
      status.AppendToLine(UndeletedNote(batch_[i].temporary));
    }
  }
  if (first < batched_) batched_ = first;
}

// The temporaries are made durable together: the file system then writes
// them, and commits their sizes, together, and with them the MSGID state
// that covers their serials.
Status StoredMessageWriter::SyncBatch(std::size_t& synced, DirectorySync& alongside) {
  std::array<FileHandle, kBatchSize> files;
  for (std::size_t i = 0; i < batched_; ++i) files[i] = batch_[i].file;
  const MsgIdSerials::Synced durable = serials_.SyncWith(std::span(files).first(batched_), alongside);
  synced = durable.files;
  if (!durable.stateFailure.Ok()) return durable.stateFailure;
  // The run ends there: what the directory's sync was for may not be
  // durable, and none of this batch is seen.
  if (alongside.done && alongside.error != DosError::kNone) {
    synced = 0;
    return {};
  }
  if (synced < batched_) {
    failedNumber_ = batch_[synced].number;
    failedWrite_ = batch_[synced].responsePath;
    return MessageFailure("Unable to Write MSG file '", batch_[synced].number, durable.fileError);
  }
  return {};
}

// Another program may have taken a number since the listing: the message
// takes the next free one, and nothing is ever replaced; every message
// after it in the batch comes after it. A message is announced once it has
// its name, with the number it got: one that gets none (something that is
// no message holds its number) is never announced. A temporary stays open
// until it has its name: while it is held, no other run takes it for one a
// killed run left behind.
Status StoredMessageWriter::PlaceBatch(std::size_t count, MessageReporter& reporter, std::size_t& placed) {
  std::int32_t least = 0;
  for (placed = 0; placed < count; ++placed) {
    Pending& pending = batch_[placed];
    std::int32_t number = pending.number > least ? pending.number : least;
    BoundedText<16> name;
    PathText path;
    NameMessage(number, name, path);
    for (;;) {
      const SystemError moved = MoveIntoPlace(pending, name);
      if (moved == DosError::kNone) break;
      std::int32_t again = number;
      if (moved != DosError::kFileExists || ListMessageNumbers(platform_, netmail_, again) != DosError::kNone ||
          again <= number || again > INT16_MAX) {
        return MessageFailure(moved == DosError::kFileExists ? "Unable to Open MSG file '" : "Unable to Write MSG file '",
                              number, moved);
      }
      number = again;
      NameMessage(number, name, path);
    }
    reporter.CreatingMessage(path, pending.responsePath);
    pending.number = number;
    least = number + 1;
    nextNumber_ = least > nextNumber_ ? least : nextNumber_;
  }
  return {};
}

// A message whose write failed was begun, and is announced, as a message
// that could be made is; one that no number could be found for, or that
// something else holds the number of, is not.
Status StoredMessageWriter::Commit(MessageReporter& reporter, std::size_t& durable, DirectorySync& alongside) {
  const Status status = CommitBatch(reporter, durable, alongside);
  if (!failedWrite_.Empty()) {
    BoundedText<16> name;
    PathText path;
    NameMessage(failedNumber_, name, path);
    reporter.CreatingMessage(path, failedWrite_);
    failedWrite_.Clear();
  }
  return status;
}

Status StoredMessageWriter::CommitBatch(MessageReporter& reporter, std::size_t& durable, DirectorySync& alongside) {
  durable = 0;
  if (batched_ == 0) return {};
  std::size_t synced = 0;
  Status status = SyncBatch(synced, alongside);
  std::size_t placed = 0;
  const Status put = PlaceBatch(synced, reporter, placed);
  if (status.Ok()) status = put;
  // What has no name yet goes; what has one is whole and durable under it,
  // and a failure from here on keeps its response, whose message may then
  // come twice.
  DropFrom(placed, status);
  std::size_t closedWell = 0;
  for (std::size_t i = 0; i < placed; ++i) {
    const SystemError closed = platform_.Close(batch_[i].file);
    batch_[i].file = {};
    if (closed == DosError::kNone && closedWell == i) {
      ++closedWell;
    } else if (closed != DosError::kNone && status.Ok()) {
      status = MessageFailure("Unable to Write MSG file '", batch_[i].number, closed);
    }
  }
  batched_ = 0;
  if (placed == 0) return status;
  reporter.BeforeSync();
  if (const SystemError error = platform_.SyncDirectory(netmail_); error != DosError::kNone) {
    return status.Ok() ? MessageFailure("Unable to Write MSG file '", batch_[placed - 1].number, error) : status;
  }
  durable = closedWell;
  return status;
}
