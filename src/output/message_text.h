#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "config/mailer_config.h"
#include "output/message_fields.h"
#include "output/msgid_serials.h"
#include "output/output_buffer.h"
#include "output/response_file.h"
#include "platform/platform.h"
#include "text/clock_records.h"

// The clock as the message being written last read it, and its MSGID line.
struct MessageStamp {
  ClockReading clock;
  ClockTexts texts;
  MsgIdRecord msgId;
};

// The text/ clock functions on the platform's clock: each reads it and
// replaces its half of the stamp. StampMsgId reads the date, then the
// time, and builds the MSGID line for this system's address with the
// serial that serials gives for the clock's.
void StampDate(Platform& platform, MessageStamp& stamp);
void StampTime(Platform& platform, MessageStamp& stamp);
void StampMsgId(Platform& platform, const MailerConfig& config, MsgIdSerials& serials, MessageStamp& stamp);

// The name, subject and MSGID fields of a message.
void FillTextFields(const MessageTexts& texts, const MailerConfig& config, const MessageStamp& stamp,
                    MessageFields& fields);

// Bytes for an output file, gathered in output and written when it is
// full or flushed. A failed write drops what was gathered.
SystemError WriteOut(Platform& platform, OutputBuffer& output, FileHandle file, std::span<const std::uint8_t> bytes);
SystemError WriteOut(Platform& platform, OutputBuffer& output, FileHandle file, std::string_view text);
SystemError FlushOut(Platform& platform, OutputBuffer& output, FileHandle file);

// Copies the response into the output, in pieces, leaving out NUL bytes:
// readers end a message text at its first NUL, so a NUL would hide the
// rest of the response. An LF with no CR on either side gets one before
// it: FidoNet ends a line with CR, and readers join lines ended by LF
// alone, while LF CR and CR LF already end their lines. Reading stops at
// the size the file had when it was opened; a file that grew since is kept
// by the driver. Sets the bytes read and written, and whether the whole
// file was read, in done.
SystemError CopyResponseBody(Platform& platform, OutputBuffer& output, const ResponseFile& response, FileHandle file,
                             ConvertedResponse& done);

// CR, the tear line, CR, NUL: the end of every message text.
SystemError WriteMessageTail(Platform& platform, OutputBuffer& output, FileHandle file, std::string_view tearLine);

// Copies text into a fixed-width field and fills the rest with NUL bytes.
template <std::size_t Width>
void SetNulFilledField(std::array<std::uint8_t, Width>& field, std::string_view text) {
  field.fill(0);
  for (std::size_t i = 0; i < text.size() && i < Width; ++i) field[i] = static_cast<std::uint8_t>(text[i]);
}

// What a failure's line adds when its temporary could not be removed
// either (the next run removes it).
LongText UndeletedNote(std::string_view temporary);
