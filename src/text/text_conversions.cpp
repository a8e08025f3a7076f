/*
 * Turns text into numbers and numbers into text, and folds letter case, by ASCII ranges alone, so
 * the locale plays no part. NumberFromText strips the blanks, the sign and the "$" and leaves the
 * digits to DigitsValue, which also checks the limit.
 */
#include "text/text_conversions.h"

#include <array>

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Printable ASCII that is neither letter nor digit starts a new word.
bool IsWordSeparator(char c) { return c >= 0x20 && c <= 0x7E && !IsAsciiLetter(c) && !IsDigit(c); }

int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

LongText DisplayCase(std::string_view text) {
  std::array<char, LongText::kMax> cased;
  const std::size_t size = text.size() < cased.size() ? text.size() : cased.size();
  bool wordStart = true;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    cased[i] = wordStart ? UpperAscii(c) : LowerAscii(c);
    // A digit is no separator, so C:\BT2X becomes C:\Bt2x.
    wordStart = IsWordSeparator(c);
  }
  return LongText(std::string_view(cased.data(), size));
}

LongText HexText(const void* value, std::uint8_t byteCount) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  LongText result;
  // The last byte goes first: 0x1234 is stored as 34 12 and comes out as "1234". The index is
  // signed so that it can pass 0 and end the loop.
  for (int i = byteCount - 1; i >= 0; --i) {
    result.Append(kDigits[bytes[i] >> 4]);
    result.Append(kDigits[bytes[i] & 0x0F]);
  }
  return result;
}

bool DigitsValue(std::string_view digits, int base, std::uint32_t most, std::uint32_t& value) {
  value = 0;
  if (digits.empty()) return false;
  std::uint64_t sum = 0;
  for (const char c : digits) {
    const int digit = base == 16 ? HexDigitValue(c) : (IsDigit(c) ? c - '0' : -1);
    if (digit < 0) return false;
    sum = sum * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so sum is at most 0xFFFFFFFF before the next multiplication and no
    // length of text can overflow 64 bits.
    if (sum > most) return false;
  }
  value = static_cast<std::uint32_t>(sum);
  return true;
}

std::int16_t NumberFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  std::uint32_t bits = 0;
  if (!DigitsValue(text.substr(i), hex ? 16 : 10, hex ? 0xFFFFFFFFu : 0x7FFFFFFFu, bits)) return 0;
  if (negative) bits = 0u - bits;
  // Only the low 16 bits count: "40000" gives -25536 and "$FFFF" gives -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFF));
}

BoundedText<11> DecimalText(std::int32_t value) {
  char digits[11];
  int count = 0;
  // Widened first, because -2147483648 has no positive counterpart in 32 bits; its 11 characters
  // just fill the text.
  std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  BoundedText<11> text;
  if (value < 0) text.Append('-');
  while (count > 0) text.Append(digits[--count]);
  return text;
}
