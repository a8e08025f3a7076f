/*
 * Pins down the conversions between numbers, raw bytes and text, and the case rules for displayed
 * paths. Much of it runs over tables of inputs and expected results, with the row in the trace so
 * that a failure can be found. The number parsers must refuse a malformed text as a whole instead
 * of reading its leading part, and boundary rows sit at the 16-bit and 32-bit limits.
 */
#include "text/text_conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

struct CaseRow {
  std::string input;
  std::string expected;
};

TEST(DisplayCase, CapitalisesEachWord) {
  // The first character after a blank or punctuation mark takes the word's one place for a
  // capital; a digit uses it up, so 00FA0C1B becomes 00fa0c1b. A letter after a tab, 0x7F or 0x8E
  // is small. Those literals are split because a hex escape would otherwise take in the hex
  // letters that follow.
  const CaseRow rows[] = {
      {"C:\\BT\\INBOUND", "C:\\Bt\\Inbound"},
      {"C:\\BT\\INBOUND\\00FA0C1B.RSP", "C:\\Bt\\Inbound\\00fa0c1b.Rsp"},
      {"C:\\BT\\INBOUND\\BADREQ.TXT", "C:\\Bt\\Inbound\\Badreq.Txt"},
      {"C:\\BT\\BINKLEY.CFG", "C:\\Bt\\Binkley.Cfg"},
      {"C:\\BT\\NETMAIL\\12.MSG", "C:\\Bt\\Netmail\\12.Msg"},
      {"/VAR/SPOOL/FIDO/INBOUND", "/Var/Spool/Fido/Inbound"},
      {"2B3C4D5E", "2b3c4d5e"},
      {"AB12CD34", "Ab12cd34"},
      {"FFFFFFFF", "Ffffffff"},
      {"mIxEd CaSe", "Mixed Case"},
      {"o'neil-smith", "O'Neil-Smith"},
      {"x_y", "X_Y"},
      {"a{b|c}d~e@f`g", "A{B|C}D~E@F`G"},
      {"a\tb", "A\tb"},  // a control character starts no word
      {"\x8E"
       "BC",
       "\x8E"
       "bc"},
      {"a\x7F"
       "b",
       "A\x7F"
       "b"},
      {"", ""},
  };
  for (const CaseRow& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(DisplayCase(row.input).View(), row.expected);
  }
}

TEST(DisplayCase, KeepsAllOf255Characters) {
  const std::string input(255, 'A');
  const LongText result = DisplayCase(input);
  EXPECT_EQ(result.Size(), 255u);
  EXPECT_EQ(result[0], 'A');
  EXPECT_EQ(result[254], 'a');
}

struct HexRow {
  std::vector<std::uint8_t> bytes;  // least significant first
  std::string expected;
};

TEST(HexText, MostSignificantByteFirst) {
  const HexRow rows[] = {
      {{0xFA, 0x00}, "00FA"},
      {{0x1B, 0x0C}, "0C1B"},
      {{0xFF, 0xFF}, "FFFF"},
      {{0x78, 0x56, 0x34, 0x12}, "12345678"},
      {{0xC3, 0x2B, 0xF2, 0x25}, "25F22BC3"},
      {{0xAB}, "AB"},
  };
  for (const HexRow& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(HexText(row.bytes.data(), static_cast<std::uint8_t>(row.bytes.size())).View(), row.expected);
  }
}

// The writers lay a signed value out little-endian on every host, the
// big-endian ones too.
TEST(HexText, MemoryFormOfSignedValue) {
  for (const auto& [value, expected] : {std::pair<std::int16_t, const char*>{-1, "FFFF"}, {-21555, "ABCD"}}) {
    // Made unsigned first, so that the shift brings in no sign bits: -21555 is 0xABCD, laid out as
    // CD AB and shown as ABCD.
    const auto word = static_cast<std::uint16_t>(value);
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
    EXPECT_EQ(HexText(bytes, 2).View(), expected);
  }
}

TEST(HexText, LongestValueGives254Digits) {
  // 127 bytes give 254 digits; one more would need 256, past the 255 a LongText holds.
  const std::vector<std::uint8_t> bytes(127, 0x5A);
  std::string expected;
  for (int i = 0; i < 127; ++i) expected += "5A";
  EXPECT_EQ(HexText(bytes.data(), 127).View(), expected);
}

struct NumberRow {
  std::string text;
  std::int16_t expected;
};

TEST(NumberFromText, ReadsWholeNumbersOnly) {
  // Blanks, one sign and a $ for hex may precede the digits, in that order; anything else gives 0,
  // so a refusal looks the same as a real zero. An accepted value is cut to its low 16 bits: 99999
  // is 0x1869F and gives 0x869F, or -31073. $123456789 is too large and gives 0, not its low word
  // 0x6789, while leading zeros do not count against the size.
  const NumberRow rows[] = {
      {"56", 56},
      {"-5", -5},
      {"+7", 7},
      {"  12", 12},
      {"12 ", 0},
      {"1 2", 0},
      {"- 5", 0},
      {"$FA", 250},
      {"$fa", 250},
      {"-$FA", -250},
      {"$FFFF", -1},
      {"$0C1B", 3099},
      {"$ABCD", -21555},
      {"$ABCDEFGH", 0},
      {"$12.R", 0},
      {"$SP", 0},
      {"12A", 0},
      {"$12G", 0},
      {"32767", 32767},
      {"32768", -32768},
      {"99999", static_cast<std::int16_t>(0x869F)},
      {"2147483647", -1},
      {"2147483648", 0},
      {"$FFFFFFFF", -1},
      {"$123456789", 0},
      {"$00000000012", 18},
      {"", 0},
      {"   ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"-$", 0},
      {"$$1", 0},
      {"\t1", 0},  // only the blank is skipped
  };
  for (const NumberRow& row : rows) {
    SCOPED_TRACE("\"" + row.text + "\"");
    EXPECT_EQ(NumberFromText(row.text), row.expected);
  }
}

struct DigitsRow {
  std::string digits;
  int base;
  std::uint32_t most;
  bool whole;
  std::uint32_t value;
};

TEST(DigitsValue, WhollyDigitsOfTheBaseUpToTheMost) {
  const DigitsRow rows[] = {
      {"0", 10, 99, true, 0},
      {"99", 10, 99, true, 99},
      {"100", 10, 99, false, 0},
      {"007", 10, 99, true, 7},
      {"", 10, 99, false, 0},
      {"1a", 10, 99, false, 0},
      {"-1", 10, 99, false, 0},
      {" 1", 10, 99, false, 0},
      {"7fFf", 16, 32767, true, 32767},
      {"8000", 16, 32767, false, 0},
      {"G", 16, 32767, false, 0},
      {"4294967295", 10, UINT32_MAX, true, UINT32_MAX},
      {"4294967296", 10, UINT32_MAX, false, 0},
      {"99999999999999999999999", 10, UINT32_MAX, false, 0},  // never wraps
  };
  for (const DigitsRow& row : rows) {
    SCOPED_TRACE("\"" + row.digits + "\"");
    // A value no row expects, so the refused rows prove that DigitsValue writes 0 rather than
    // leaving the old contents.
    std::uint32_t value = 12345;
    EXPECT_EQ(DigitsValue(row.digits, row.base, row.most, value), row.whole);
    EXPECT_EQ(value, row.value);
  }
}

TEST(DecimalText, MinusSignAndNoPadding) {
  // INT32_MIN has no positive counterpart in 32 bits, so negating it as an int32_t before making
  // digits would overflow.
  const struct {
    std::int32_t value;
    std::string expected;
  } rows[] = {
      {0, "0"}, {250, "250"}, {-1, "-1"}, {-21555, "-21555"}, {-32768, "-32768"}, {INT32_MIN, "-2147483648"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(DecimalText(row.value).View(), row.expected);
  }
}

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
  // Counts in an int, since a char could not reach 256 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    SCOPED_TRACE(c);
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    EXPECT_EQ(UpperAscii(ch), lower ? static_cast<char>(c - 32) : ch);
    EXPECT_EQ(LowerAscii(ch), upper ? static_cast<char>(c + 32) : ch);
  }
}

}  // namespace
