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

// How far the body's line ends are mended, from one read to the next.
// Whether an LF has a CR after it is known only with the byte after it, so
// an LF that ends a read with no CR before it waits, unwritten, for the
// next read or the end of the body.
struct LineEnds {
  std::uint8_t before = 0;  // the last byte written, or the one before the waiting LF
  bool lfWaiting = false;
};

// The bytes of a read as the body keeps them, in place: NULs left out and
// a CR put before every LF with no CR on either side of it, so that LF CR
// stays as it is. Gives how many are written; bytes must have room for
// twice as many as were read, and one more.
std::size_t KeepBodyBytes(std::span<std::uint8_t> bytes, std::size_t got, LineEnds& ends) {
  const auto begin = bytes.begin();
  const std::size_t kept = static_cast<std::size_t>(std::remove(begin, begin + static_cast<std::ptrdiff_t>(got), 0) - begin);
  // The bytes judged: the waiting LF, then those kept.
  const std::size_t waiting = ends.lfWaiting ? 1 : 0;
  const std::size_t judged = waiting + kept;
  if (kept == 0) return 0;
  const auto at = [&](std::size_t j) { return j < waiting ? kLineFeed : bytes[j - waiting]; };
  const std::uint8_t beforeLast = judged >= 2 ? at(judged - 2) : ends.before;
  const bool waits = at(judged - 1) == kLineFeed && beforeLast != kCarriageReturn;
  const std::size_t now = waits ? judged - 1 : judged;
  // Most responses hold no LF alone: count before moving bytes. An LF
  // without a CR before it is never last here, so at(j + 1) exists.
  std::size_t added = 0;
  std::uint8_t previous = ends.before;
  for (std::size_t j = 0; j < now; ++j) {
    const std::uint8_t byte = at(j);
    if (byte == kLineFeed && previous != kCarriageReturn && at(j + 1) != kCarriageReturn) ++added;
    previous = byte;
  }
  const std::size_t total = now + added;
  if (added > 0 || waiting > 0) {
    // From the end, so that no byte is overwritten before it is read; the
    // byte after is remembered, as its place may be written already.
    std::uint8_t after = waits ? kLineFeed : 0;
    for (std::size_t j = now, to = total; j-- > 0;) {
      const std::uint8_t byte = at(j);
      const std::uint8_t ahead = j > 0 ? at(j - 1) : ends.before;
      bytes[--to] = byte;
      if (byte == kLineFeed && ahead != kCarriageReturn && after != kCarriageReturn) bytes[--to] = kCarriageReturn;
      after = byte;
    }
  }
  ends.lfWaiting = waits;
  if (waits) {
    ends.before = beforeLast;
  } else if (total > 0) {
    ends.before = bytes[total - 1];
  }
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
  LineEnds ends;
  while (done.bytesRead < size) {
    if (output.Room() < 2 * kLeastRead) {
      if (const SystemError error = FlushOut(platform, output, file); error != DosError::kNone) return error;
    }
    const std::uint64_t left = size - done.bytesRead;
    const std::span<std::uint8_t> free = output.Free();
    const std::size_t half = (free.size() - 1) / 2;
    const std::span<std::uint8_t> into = free.first(left < half ? static_cast<std::size_t>(left) : half);
    std::size_t got = 0;
    if (const SystemError error = platform.Read(response.handle, into, got); error != DosError::kNone) {
      output.Clear();
      return error;
    }
    if (got == 0) break;
    done.bytesRead += got;
    const std::size_t kept = KeepBodyBytes(free, got, ends);
    output.Grow(kept);
    done.bytesWritten += kept;
  }
  done.readWhole = done.bytesRead == size;
  // Nothing comes after the last LF: it has no CR on either side.
  if (!ends.lfWaiting) return DosError::kNone;
  done.bytesWritten += 2;
  return WriteOut(platform, output, file, "\r\n");
}

SystemError WriteMessageTail(Platform& platform, OutputBuffer& output, FileHandle file, std::string_view tearLine) {
  if (const SystemError error = WriteOut(platform, output, file, "\r"); error != DosError::kNone) return error;
  if (const SystemError error = WriteOut(platform, output, file, tearLine); error != DosError::kNone) return error;
  return WriteOut(platform, output, file, std::string_view("\r\0", 2));
}

LongText UndeletedNote(std::string_view temporary) { return QuotedText(", and unable to Delete '", temporary); }
