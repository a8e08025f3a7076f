#include "output/message_text.h"

#include <algorithm>

#include "text/date_texts.h"
#include "text/msgid_line.h"

void RefreshDateTexts(RunContext& ctx) { RefreshDateTexts(ctx.platform.ReadDate(), ctx.clock, ctx.clockTexts); }

void RefreshTimeTexts(RunContext& ctx) { RefreshTimeTexts(ctx.platform.ReadTime(), ctx.clock, ctx.clockTexts); }

void BuildMsgIdLine(RunContext& ctx) {
  const MailerConfig& config = ctx.config;
  const CalendarDate date = ctx.platform.ReadDate();
  const TimeOfDay time = ctx.platform.ReadTime();
  BuildMsgIdLine(date, time, ctx.clock, ctx.clockTexts, {config.zoneText, config.netText, config.nodeText},
                 ctx.msgId);
  SetNulFilledField(ctx.notify.msgId, ctx.msgId.line);
}

DosError FlushOut(RunContext& ctx, FileHandle file) {
  const DosError error = ctx.platform.Write(file, ctx.output.Gathered());
  if (error == DosError::kNone) ctx.output.CountFlushed(ctx.output.Size());
  ctx.output.Clear();
  return error;
}

DosError WriteOut(RunContext& ctx, FileHandle file, std::span<const std::uint8_t> bytes) {
  if (ctx.output.Take(bytes)) return DosError::kNone;
  if (const DosError error = FlushOut(ctx, file); error != DosError::kNone) return error;
  if (ctx.output.Take(bytes)) return DosError::kNone;
  const DosError error = ctx.platform.Write(file, bytes);
  if (error == DosError::kNone) ctx.output.CountFlushed(bytes.size());
  return error;
}

DosError WriteOut(RunContext& ctx, FileHandle file, std::string_view text) {
  return WriteOut(ctx, file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

DosError CopyResponseBody(RunContext& ctx, FileHandle output) {
  // A read goes straight into the gathered output, so a small body costs
  // one read, and one write with its message.
  constexpr std::size_t kLeastRead = 4096;
  ctx.run.responseBytesRead = 0;
  ctx.run.responseBytesWritten = 0;
  while (ctx.run.responseBytesRead < ctx.run.responseIdentity.size) {
    if (ctx.output.Room() < kLeastRead) {
      if (const DosError error = FlushOut(ctx, output); error != DosError::kNone) return error;
    }
    const std::uint64_t left = ctx.run.responseIdentity.size - ctx.run.responseBytesRead;
    const std::span<std::uint8_t> free = ctx.output.Free();
    const std::span<std::uint8_t> into = free.first(left < free.size() ? static_cast<std::size_t>(left) : free.size());
    std::size_t got = 0;
    if (const DosError error = ctx.platform.Read(ctx.run.responseFile, into, got); error != DosError::kNone) {
      ctx.output.Clear();
      return error;
    }
    if (got == 0) break;
    ctx.run.responseBytesRead += got;
    // Most responses hold no NUL at all: look for one before moving bytes.
    const auto firstNul = std::find(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(got), 0);
    const std::size_t kept = static_cast<std::size_t>(
        std::remove(firstNul, into.begin() + static_cast<std::ptrdiff_t>(got), 0) - into.begin());
    ctx.output.Grow(kept);
    ctx.run.responseBytesWritten += kept;
  }
  return DosError::kNone;
}

DosError WriteMessageTail(RunContext& ctx, FileHandle output, std::string_view tearLine) {
  if (const DosError error = WriteOut(ctx, output, "\r"); error != DosError::kNone) return error;
  if (const DosError error = WriteOut(ctx, output, tearLine); error != DosError::kNone) return error;
  return WriteOut(ctx, output, std::string_view("\r\0", 2));
}
