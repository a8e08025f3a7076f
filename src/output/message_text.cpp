#include "output/message_text.h"

#include <algorithm>

#include "text/date_texts.h"
#include "text/msgid_line.h"
#include "text/quoted_text.h"

void StampDate(Platform& platform, MessageStamp& stamp) {
  RefreshDateTexts(platform.ReadDate(), stamp.clock, stamp.texts);
}

void StampTime(Platform& platform, MessageStamp& stamp) {
  RefreshTimeTexts(platform.ReadTime(), stamp.clock, stamp.texts);
}

void StampMsgId(Platform& platform, const MailerConfig& config, MsgIdSerials& serials, MessageStamp& stamp) {
  const CalendarDate date = platform.ReadDate();
  const TimeOfDay time = platform.ReadTime();
  RefreshDateTexts(date, stamp.clock, stamp.texts);
  RefreshTimeTexts(time, stamp.clock, stamp.texts);
  const std::uint32_t serial = serials.Next(MsgIdSerialNumber(stamp.clock));
  FormatMsgIdLine(serial, {config.zoneText, config.netText, config.nodeText}, stamp.msgId);
}

void FillTextFields(const MessageTexts& texts, const MailerConfig& config, const MessageStamp& stamp,
                    MessageFields& fields) {
  SetNulFilledField(fields.msgId, stamp.msgId.line);
  SetNulFilledField(fields.fromName, texts.fromName);
  SetNulFilledField(fields.toName, config.sysopName);
  SetNulFilledField(fields.subject, texts.subject);
}

SystemError FlushOut(Platform& platform, OutputBuffer& output, FileHandle file) {
  const SystemError error = platform.Write(file, output.Gathered());
  if (error == DosError::kNone) output.CountFlushed(output.Size());
  output.Clear();
  return error;
}

SystemError WriteOut(Platform& platform, OutputBuffer& output, FileHandle file, std::span<const std::uint8_t> bytes) {
  if (output.Take(bytes)) return DosError::kNone;
  if (const SystemError error = FlushOut(platform, output, file); error != DosError::kNone) return error;
  if (output.Take(bytes)) return DosError::kNone;
  const SystemError error = platform.Write(file, bytes);
  if (error == DosError::kNone) output.CountFlushed(bytes.size());
  return error;
}

SystemError WriteOut(Platform& platform, OutputBuffer& output, FileHandle file, std::string_view text) {
  return WriteOut(platform, output, file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace {

constexpr std::uint8_t kCarriageReturn = '\r';
constexpr std::uint8_t kLineFeed = '\n';

// The bytes of a read as the body keeps them, in place: NULs left out and
// a CR put before every LF that follows no CR (before: the last byte kept
// from the reads before, updated). Gives how many are kept; bytes must have
// room for twice as many as were read.
std::size_t KeepBodyBytes(std::span<std::uint8_t> bytes, std::size_t got, std::uint8_t& before) {
  const auto begin = bytes.begin();
  const auto end = begin + static_cast<std::ptrdiff_t>(got);
  // Most responses hold no NUL, and no LF alone: look before moving bytes.
  std::uint8_t previous = before;
  const auto first = std::find_if(begin, end, [&previous](std::uint8_t byte) {
    const bool moved = byte == 0 || (byte == kLineFeed && previous != kCarriageReturn);
    previous = byte;
    return moved;
  });
  const std::size_t kept = static_cast<std::size_t>(std::remove(first, end, 0) - begin);
  const auto aloneAt = [&](std::size_t i) {
    return bytes[i] == kLineFeed && (i == 0 ? before : bytes[i - 1]) != kCarriageReturn;
  };
  std::size_t alone = 0;
  for (auto i = static_cast<std::size_t>(first - begin); i < kept; ++i) alone += aloneAt(i) ? 1 : 0;
  const std::size_t total = kept + alone;
  // From the end, so that no byte is overwritten before it is moved.
  for (std::size_t from = kept, to = total; alone > 0;) {
    const bool addCr = aloneAt(--from);
    bytes[--to] = bytes[from];
    if (addCr) {
      bytes[--to] = kCarriageReturn;
      --alone;
    }
  }
  if (total > 0) before = bytes[total - 1];
  return total;
}

}  // namespace

SystemError CopyResponseBody(Platform& platform, OutputBuffer& output, const ResponseFile& response,
                          FileHandle file, ConvertedResponse& done) {
  // A read goes straight into the gathered output, so a small body costs
  // one read, and one write with its message; it takes at most half the
  // room, which the CRs put before lone LFs may need.
  constexpr std::size_t kLeastRead = 4096;
  const std::uint64_t size = response.identity.size;
  done.bytesRead = 0;
  done.bytesWritten = 0;
  done.readWhole = false;
  std::uint8_t before = 0;
  while (done.bytesRead < size) {
    if (output.Room() < 2 * kLeastRead) {
      if (const SystemError error = FlushOut(platform, output, file); error != DosError::kNone) return error;
    }
    const std::uint64_t left = size - done.bytesRead;
    const std::span<std::uint8_t> free = output.Free();
    const std::size_t half = free.size() / 2;
    const std::span<std::uint8_t> into = free.first(left < half ? static_cast<std::size_t>(left) : half);
    std::size_t got = 0;
    if (const SystemError error = platform.Read(response.handle, into, got); error != DosError::kNone) {
      output.Clear();
      return error;
    }
    if (got == 0) break;
    done.bytesRead += got;
    const std::size_t kept = KeepBodyBytes(free, got, before);
    output.Grow(kept);
    done.bytesWritten += kept;
  }
  done.readWhole = done.bytesRead == size;
  return DosError::kNone;
}

SystemError WriteMessageTail(Platform& platform, OutputBuffer& output, FileHandle file, std::string_view tearLine) {
  if (const SystemError error = WriteOut(platform, output, file, "\r"); error != DosError::kNone) return error;
  if (const SystemError error = WriteOut(platform, output, file, tearLine); error != DosError::kNone) return error;
  return WriteOut(platform, output, file, std::string_view("\r\0", 2));
}

LongText UndeletedNote(std::string_view temporary) { return QuotedText(", and unable to Delete '", temporary); }
