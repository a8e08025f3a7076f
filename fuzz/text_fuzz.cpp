// The text conversions against models written another way (the C library's
// character classes and number parsers).
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/text_conversions.h"

namespace {

std::string DisplayCaseModel(std::string_view text) {
  std::string shown;
  bool start = true;
  for (char c : text) {
    // The character functions take only unsigned char values or EOF, so a byte above 0x7F must not
    // arrive negative.
    const int byte = static_cast<unsigned char>(c);
    shown += static_cast<char>(start ? std::toupper(byte) : std::tolower(byte));
    // Printable punctuation and blanks start a new word, control bytes do not: "ab-cd" becomes
    // "Ab-Cd".
    start = std::isprint(byte) && !std::isalnum(byte);
  }
  return shown;
}

std::int16_t NumberModel(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  std::string_view rest = first == std::string_view::npos ? std::string_view() : text.substr(first);
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  const bool hex = !rest.empty() && rest[0] == '$';
  if (hex) rest.remove_prefix(1);
  // A second sign, as in "+-5" or "$-5", makes the whole text 0.
  if (rest.empty() || rest[0] == '+' || rest[0] == '-') return 0;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value, hex ? 16 : 10);
  if (error != std::errc() || end != rest.data() + rest.size()) return 0;
  // The limit applies to the digits without their sign: hexadecimal may fill 32 bits, decimal only
  // 31.
  if (value > (hex ? 0xFFFFFFFFu : 0x7FFFFFFFu)) return 0;
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  // Negated as unsigned, where wrapping is defined; the low 16 bits are then kept, so "40000"
  // gives -25536 and "-40000" gives 25536.
  if (negative) bits = ~bits + 1;
  return static_cast<std::int16_t>(bits & 0xFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size < LongText::kMax ? size : LongText::kMax);

  const LongText shown = DisplayCase(text);
  FUZZ_CHECK(shown.View() == DisplayCaseModel(text));
  // Converting text already converted must change nothing.
  FUZZ_CHECK(DisplayCase(shown).View() == shown.View());

  // Short texts are where numbers are; longer ones are never one.
  const std::string_view number = text.substr(0, 24);
  FUZZ_CHECK(NumberFromText(number) == NumberModel(number));

  std::int32_t value = 0;
  // With fewer than four input bytes the remaining bytes of value stay zero.
  std::memcpy(&value, data, size < sizeof value ? size : sizeof value);
  FUZZ_CHECK(DecimalText(value).View() == std::to_string(value));

  const std::uint8_t count = static_cast<std::uint8_t>(size < 127 ? size : 127);
  std::string hex;
  char digits[3];
  // The last byte comes first: bytes 01 02 give "0201". Counting down to 1 keeps the unsigned
  // index from wrapping.
  for (std::size_t i = count; i > 0; --i) {
    std::snprintf(digits, sizeof digits, "%02X", data[i - 1]);
    hex += digits;
  }
  FUZZ_CHECK(HexText(data, count).View() == hex);
  return 0;
}
