#include "output/stored_message.h"

#include "output/message_headers.h"
#include "output/message_text.h"
#include "run/console.h"
#include "run/io_status.h"
#include "run/path_join.h"
#include "run/version.h"
#include "text/date_texts.h"
#include "text/msgid_line.h"
#include "text/text_conversions.h"

namespace {

constexpr std::string_view kTearLine = "--- Vorquelin v" VORQUELIN_VERSION " ";
// "-32767.MSG": the longest name a message number gives.
constexpr std::size_t kLongestMessageName = 10;

DosError WriteMessage(RunContext& ctx, FileHandle file, const StoredMessageHeader& header) {
  if (const DosError error = WriteOut(ctx, file, header); error != DosError::kNone) return error;
  if (const DosError error = WriteOut(ctx, file, std::span(ctx.notify.msgId.data(), ctx.msgId.line.Size()));
      error != DosError::kNone) {
    return error;
  }
  if (const DosError error = CopyResponseBody(ctx, file); error != DosError::kNone) return error;
  return WriteMessageTail(ctx, file, kTearLine);
}

}  // namespace

std::int32_t NextMessageNumber(RunContext& ctx) {
  PathText pattern;
  JoinPath(ctx, ctx.config.netmailDir, "*.MSG", pattern);
  SearchState search;
  FoundName found;
  if (ctx.platform.SearchFirst(pattern, search, found) != DosError::kNone) return 1;
  std::int32_t highest = INT16_MIN;
  do {
    const std::string_view name = found;
    const BoundedText<8> number(name.substr(0, name.find('.')));
    const std::int16_t value = NumberFromText(number);
    if (value > highest) highest = value;
  } while (ctx.platform.SearchNext(search, found) == DosError::kNone);
  return highest + 1;
}

Flow WriteStoredMessage(RunContext& ctx) {
  const MailerConfig& config = ctx.config;
  ctx.messageAttribute = kStoredMessageAttribute;
  BuildMsgIdLine(ctx);

  // A cut path could empty or number against another directory.
  if (config.netmailDir.Size() + 1 + kLongestMessageName > PathText::kMax) {
    return FatalExit(ctx, QuotedText("Netmail Directory too long '", DisplayCase(config.netmailDir)), 1);
  }
  const std::int32_t number = NextMessageNumber(ctx);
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

  BoundedText<16> name(DecimalText(number));
  name.Append(".MSG");
  PathText path;
  JoinPath(ctx, config.netmailDir, name, path);
  path.Assign(DisplayCase(path));

  // Never empty a file that is already there, whatever its name counted for.
  FileHandle file = -1;
  Track(ctx, ctx.platform.CreateNew(path, file));
  if (TakePendingIo(ctx) != DosError::kNone) return FatalExit(ctx, QuotedText("Unable to Open MSG file '", path), 1);

  LongText line("Creating ");
  line.Append(path);
  line.Append(" from ");
  line.Append(ctx.run.responsePath);
  PrintLine(ctx, line);

  const bool written = WriteMessage(ctx, file, header) == DosError::kNone;
  const bool closed = Track(ctx, ctx.platform.Close(file)) == DosError::kNone;
  if (!written || !closed) {
    // No half-written message stays behind; the response file stays too.
    ctx.platform.Delete(path);
    return FatalExit(ctx, QuotedText("Unable to Write MSG file '", path), 1);
  }
  return Flow::kContinue;
}
