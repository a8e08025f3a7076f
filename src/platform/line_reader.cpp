/*
 * Reads text line by line through the caller's buffer, refilling it only when every byte in it is
 * taken. Bytes are peeked at before they are consumed, and the TextFile carries the unread ones
 * from one call to the next.
 */
#include "platform/platform.h"

namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;

// Makes at least one unread byte available unless the file has ended.
SystemError Refill(Platform& platform, TextFile& text) {
  if (text.position < text.filled || text.physicalEnd) return DosError::kNone;
  std::size_t got = 0;
  const SystemError error = platform.Read(text.handle, text.buffer, got);
  if (error != DosError::kNone) return error;
  text.position = 0;
  text.filled = got;
  if (got == 0) text.physicalEnd = true;
  return DosError::kNone;
}

// The next byte, without taking it; false at the end of the text.
bool Peek(const TextFile& text, std::uint8_t& byte) {
  if (text.position >= text.filled) return false;
  byte = text.buffer[text.position];
  // Ctrl-Z is never consumed, so every later call stops at it again.
  return byte != kCtrlZ;
}

}  // namespace

SystemError Platform::ReadLine(TextFile& text, LineText& line, bool& atEnd) {
  line.Clear();
  std::uint8_t byte = 0;
  for (;;) {
    if (const SystemError error = Refill(*this, text); error != DosError::kNone) return error;
    if (!Peek(text, byte)) break;
    ++text.position;
    if (byte == kCarriageReturn) {
      // The CR may be the buffer's last byte; without this refill its LF would be missed and left
      // for the next line.
      if (const SystemError error = Refill(*this, text); error != DosError::kNone) return error;
      if (Peek(text, byte) && byte == kLineFeed) ++text.position;
      break;
    }
    if (byte == kLineFeed && LineFeedEndsLine()) break;
    line.Append(static_cast<char>(byte));
  }
  // Looking ahead lets "A", CR, LF report the end together with line A.
  if (const SystemError error = Refill(*this, text); error != DosError::kNone) return error;
  atEnd = !Peek(text, byte);
  return DosError::kNone;
}
