#include "output/message_text.h"

#include "text/date_texts.h"
#include "text/msgid_line.h"

void RefreshDateTexts(RunContext& ctx) { RefreshDateTexts(ctx.platform, ctx.clock, ctx.clockTexts); }

void RefreshTimeTexts(RunContext& ctx) { RefreshTimeTexts(ctx.platform, ctx.clock, ctx.clockTexts); }

void BuildMsgIdLine(RunContext& ctx) {
  const MailerConfig& config = ctx.config;
  BuildMsgIdLine(ctx.platform, ctx.clock, ctx.clockTexts, {config.zoneText, config.netText, config.nodeText},
                 ctx.msgId);
  SetNulFilledField(ctx.notify.msgId, ctx.msgId.line);
}

DosError WriteOut(RunContext& ctx, FileHandle file, std::span<const std::uint8_t> bytes) {
  return ctx.platform.Write(file, bytes);
}

DosError WriteOut(RunContext& ctx, FileHandle file, std::string_view text) {
  return WriteOut(ctx, file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

DosError CopyResponseBody(RunContext& ctx, FileHandle output) {
  auto& body = ctx.notify.body;
  ctx.run.responseBytesRead = 0;
  ctx.run.responseBytesWritten = 0;
  for (;;) {
    std::size_t got = 0;
    if (const DosError error = ctx.platform.Read(ctx.run.responseFile, body, got); error != DosError::kNone) {
      return error;
    }
    if (got == 0) return DosError::kNone;
    ctx.run.responseBytesRead += got;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < got; ++i) {
      if (body[i] != 0) body[kept++] = body[i];
    }
    if (const DosError error = WriteOut(ctx, output, std::span(body.data(), kept)); error != DosError::kNone) {
      return error;
    }
    ctx.run.responseBytesWritten += kept;
  }
}

DosError WriteMessageTail(RunContext& ctx, FileHandle output, std::string_view tearLine) {
  if (const DosError error = WriteOut(ctx, output, "\r"); error != DosError::kNone) return error;
  if (const DosError error = WriteOut(ctx, output, tearLine); error != DosError::kNone) return error;
  return WriteOut(ctx, output, std::string_view("\r\0", 2));
}
