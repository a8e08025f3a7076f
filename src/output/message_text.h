#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "run/run_context.h"
#include "text/clock_records.h"

// The text/ clock functions on the run's clock: they read ctx.platform into
// ctx.clock and ctx.clockTexts; the MSGID line is built for this system's
// address into ctx.msgId and copied into the MSGID field of ctx.notify.
void RefreshDateTexts(RunContext& ctx);
void RefreshTimeTexts(RunContext& ctx);
void BuildMsgIdLine(RunContext& ctx);

// Bytes for an output file, gathered in ctx.output and written when it is
// full or flushed. A failed write drops what was gathered.
DosError WriteOut(RunContext& ctx, FileHandle file, std::span<const std::uint8_t> bytes);
DosError WriteOut(RunContext& ctx, FileHandle file, std::string_view text);
DosError FlushOut(RunContext& ctx, FileHandle file);

// Copies the open response file into the output, in pieces, leaving out
// NUL bytes: readers end a message text at its first NUL, so a NUL would
// hide the rest of the response. Reading stops at the size the file had
// when it was opened; a file that grew since is kept by the driver. Counts
// the bytes read in ctx.run.responseBytesRead.
DosError CopyResponseBody(RunContext& ctx, FileHandle output);

// CR, the tear line, CR, NUL: the end of every message text.
DosError WriteMessageTail(RunContext& ctx, FileHandle output, std::string_view tearLine);

// Copies text into a fixed-width field and fills the rest with NUL bytes.
template <std::size_t Width>
void SetNulFilledField(std::array<std::uint8_t, Width>& field, std::string_view text) {
  field.fill(0);
  for (std::size_t i = 0; i < text.size() && i < Width; ++i) field[i] = static_cast<std::uint8_t>(text[i]);
}
