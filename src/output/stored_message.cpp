#include "output/stored_message.h"

#include "output/message_headers.h"
#include "output/message_text.h"
#include "run/console.h"
#include "run/path_join.h"
#include "run/version.h"
#include "text/date_texts.h"
#include "text/msgid_line.h"
#include "text/text_conversions.h"

namespace {

constexpr std::string_view kTearLine = "--- Vorquelin v" VORQUELIN_VERSION " ";
// "-32767.MSG": the longest name a message number gives.
constexpr std::size_t kLongestMessageName = 10;

class HighestNumber final : public MatchVisitor {
 public:
  void Found(std::string_view name) override {
    const BoundedText<8> number(name.substr(0, name.find('.')));
    const std::int16_t value = NumberFromText(number);
    if (!any_ || value > highest_) highest_ = value;
    any_ = true;
  }
  std::int32_t Next() const { return any_ ? highest_ + 1 : 1; }

 private:
  bool any_ = false;
  std::int32_t highest_ = 0;
};

DosError WriteMessage(RunContext& ctx, FileHandle file, const StoredMessageHeader& header) {
  ctx.output.Clear();
  if (const DosError error = WriteOut(ctx, file, header); error != DosError::kNone) return error;
  if (const DosError error = WriteOut(ctx, file, std::span(ctx.notify.msgId.data(), ctx.msgId.line.Size()));
      error != DosError::kNone) {
    return error;
  }
  if (const DosError error = CopyResponseBody(ctx, file); error != DosError::kNone) return error;
  if (const DosError error = WriteMessageTail(ctx, file, kTearLine); error != DosError::kNone) return error;
  if (const DosError error = FlushOut(ctx, file); error != DosError::kNone) return error;
  return ctx.platform.Sync(file);
}

// "N.MSG" and the path shown for it.
void NameMessage(const RunContext& ctx, std::int32_t number, BoundedText<16>& name, PathText& path) {
  name.Assign(DecimalText(number));
  name.Append(".MSG");
  JoinPath(ctx, ctx.config.netmailDir, name, path);
  path.Assign(DisplayCase(path));
}

void PrintCreating(RunContext& ctx, std::string_view path) {
  LongText line("Creating ");
  line.Append(path);
  line.Append(" from ");
  line.Append(ctx.run.responsePath);
  PrintLine(ctx, line);
}

// A failed message takes its temporary with it; when even that fails, the
// line says so (the next run removes it).
Flow FailMessage(RunContext& ctx, std::string_view what, std::string_view path, const TemporaryName& temporary) {
  LongText text = QuotedText(what, path);
  if (ctx.platform.Delete(ctx.netmail.Get(), temporary) != DosError::kNone) AppendUndeleted(text, temporary);
  return FatalExit(ctx, text, 1);
}

// Opens the netmail directory and reads its numbers, once per run.
Flow PrepareNetmail(RunContext& ctx) {
  if (ctx.numbers.listed) return Flow::kContinue;
  const PathText shown(DisplayCase(ctx.config.netmailDir));
  const DosError opened = ctx.platform.OpenDirectory(ctx.config.netmailSpelt, ctx.netmail.Handle());
  if (opened == DosError::kPathNotFound) {
    BoundedText<16> name;
    PathText path;
    NameMessage(ctx, 1, name, path);
    return FatalExit(ctx, QuotedText("Unable to Open MSG file '", path), 1);
  }
  if (opened != DosError::kNone || ListMessageNumbers(ctx, ctx.numbers.nextNumber) != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Read Directory '", shown), 1);
  }
  if (ctx.platform.RemoveStaleTemporaries(ctx.netmail.Get()) != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Remove Temporary Files in '", shown), 1);
  }
  ctx.numbers.listed = true;
  return Flow::kContinue;
}

}  // namespace

DosError ListMessageNumbers(RunContext& ctx, std::int32_t& next) {
  HighestNumber highest;
  if (const DosError error = ctx.platform.ListMatches(ctx.netmail.Get(), "*.MSG", highest);
      error != DosError::kNone) {
    return error;
  }
  next = highest.Next();
  return DosError::kNone;
}

Flow WriteStoredMessage(RunContext& ctx) {
  const MailerConfig& config = ctx.config;
  ctx.messageAttribute = kStoredMessageAttribute;
  BuildMsgIdLine(ctx);

  // A cut path could empty or number against another directory.
  if (config.netmailDir.Size() + 1 + kLongestMessageName > PathText::kMax) {
    return FatalExit(ctx, QuotedText("Netmail Directory too long '", DisplayCase(config.netmailDir)), 1);
  }
  if (PrepareNetmail(ctx) == Flow::kStop) return Flow::kStop;
  std::int32_t number = ctx.numbers.nextNumber;
  if (number > INT16_MAX) {
    return FatalExit(ctx, QuotedText("No MSG number left after 32767 in '", DisplayCase(config.netmailDir)), 1);
  }

  SetNulFilledField(ctx.notify.fromName, ctx.run.fromName);
  SetNulFilledField(ctx.notify.toName, config.sysopName);
  SetNulFilledField(ctx.notify.subject, ctx.run.subject);
  RefreshTimeTexts(ctx);
  RefreshDateTexts(ctx);
  ctx.notify.dateTime = ComposeDateText(ctx.clockTexts, DateForm::kStoredMessage);
  const StoredMessageHeader header = FillStoredMessageHeader(ctx.notify, config, ctx.messageAttribute);

  BoundedText<16> name;
  PathText path;
  NameMessage(ctx, number, name, path);

  ScopedFile file(ctx.platform);
  TemporaryName temporary;
  if (ctx.platform.CreateTemporary(ctx.netmail.Get(), file.Handle(), temporary) != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Open MSG file '", path), 1);
  }
  PrintCreating(ctx, path);
  if (WriteMessage(ctx, file.Get(), header) != DosError::kNone) {
    (void)file.Close();
    return FailMessage(ctx, "Unable to Write MSG file '", path, temporary);
  }

  // Another program may have taken the number since the listing: the
  // message takes the next free one, and nothing is ever replaced. The
  // temporary stays open until it has its name: while it is held, no other
  // run takes it for one a killed run left behind.
  for (;;) {
    const DosError moved = ctx.platform.MoveIntoPlace(ctx.netmail.Get(), temporary, name, false);
    if (moved == DosError::kNone) break;
    std::int32_t again = number;
    if (moved != DosError::kFileExists || ListMessageNumbers(ctx, again) != DosError::kNone || again <= number ||
        again > INT16_MAX) {
      (void)file.Close();
      return FailMessage(ctx, moved == DosError::kFileExists ? "Unable to Open MSG file '" : "Unable to Write MSG file '",
                         path, temporary);
    }
    number = again;
    NameMessage(ctx, number, name, path);
    PrintCreating(ctx, path);
  }
  // The message is whole and durable under its name from here on; a
  // failure now keeps the response, whose message may then come twice.
  const bool closed = file.Close() == DosError::kNone;
  if (!closed || ctx.platform.SyncDirectory(ctx.netmail.Get()) != DosError::kNone) {
    return FatalExit(ctx, QuotedText("Unable to Write MSG file '", path), 1);
  }
  ctx.numbers.nextNumber = number + 1;
  return Flow::kContinue;
}
