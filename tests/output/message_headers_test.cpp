/*
 * Checks the fixed-layout headers of stored messages, packets and packed messages at their byte
 * offsets, and the filling of text fields with NULs. A parameterised fixture puts one address into
 * a config, the fill functions turn it into a byte array, and Word reads pairs of bytes back for
 * comparison with a table of expected words. Since Word is the test's own, the comparison does not
 * rest on the code that wrote the bytes.
 */
#include "output/message_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/message_text.h"

namespace {

struct AddressCase {
  const char* what;
  NodeAddress address;
};

struct WordField {
  const char* field;
  std::size_t offset;
  std::uint16_t value;
};

template <std::size_t N>
std::uint16_t Word(const std::array<std::uint8_t, N>& record, std::size_t offset) {
  // Each byte is widened to int before the shift, so the high byte is not lost: 0x34 and 0x12 give
  // 0x1234. The last byte read is offset + 1, which must lie inside the record.
  return static_cast<std::uint16_t>(record[offset] | record[offset + 1] << 8);
}

class HeaderAddresses : public ::testing::TestWithParam<AddressCase> {
 protected:
  // Origin and destination get the same address, so one expected value serves both fields of a
  // pair.
  static MailerConfig Config() {
    MailerConfig config;
    config.originAddress = GetParam().address;
    config.destinationAddress = GetParam().address;
    return config;
  }
  // Gives the two's complement pattern that Word reads back: -2 becomes 0xFFFE.
  static std::uint16_t Bits(std::int16_t value) { return static_cast<std::uint16_t>(value); }
};

TEST_P(HeaderAddresses, StoredMessageHeader) {
  const NodeAddress a = GetParam().address;
  const StoredMessageHeader header = FillStoredMessageHeader(MessageFields{}, Config(), kStoredMessageAttribute);
  const WordField words[] = {
      {"times read", 164, 0},          {"destination node", 166, Bits(a.node)}, {"origin node", 168, Bits(a.node)},
      {"cost", 170, 0},                {"origin net", 172, Bits(a.net)},        {"destination net", 174, Bits(a.net)},
      {"reply-to", 184, 0},            {"attribute", 186, 0x0101},              {"next reply", 188, 0},
  };
  for (const WordField& word : words) {
    SCOPED_TRACE(word.field);
    EXPECT_EQ(Word(header, word.offset), word.value);
  }
  // No zone anywhere: the fill stays zero.
  for (std::size_t i = 176; i < 184; ++i) EXPECT_EQ(header[i], 0) << i;
}

TEST_P(HeaderAddresses, PacketHeader) {
  const NodeAddress a = GetParam().address;
  // The year is stored from 1900 and the month from 0, so March 1990 is expected as 90 and 2,
  // while the day stays 5.
  const ClockReading clock{1990, 3, 5, 9, 5, 7};
  const PacketHeader header = FillPacketHeader(clock, Config());
  const WordField words[] = {
      {"origin node", 0, Bits(a.node)}, {"destination node", 2, Bits(a.node)}, {"year", 4, 90},
      {"month", 6, 2},                  {"day", 8, 5},                         {"hour", 10, 9},
      {"minute", 12, 5},                {"second", 14, 7},                     {"baud", 16, 0},
      {"packet type", 18, 2},           {"origin net", 20, Bits(a.net)},       {"destination net", 22, Bits(a.net)},
      {"origin zone", 34, Bits(a.zone)}, {"destination zone", 36, Bits(a.zone)},
  };
  for (const WordField& word : words) {
    SCOPED_TRACE(word.field);
    EXPECT_EQ(Word(header, word.offset), word.value);
  }
  EXPECT_EQ(header[24], 0x37);
  EXPECT_EQ(header[25], 2);
  // These eight bytes are blanks, not NULs, unlike the zero fill checked from 38 to 57.
  for (std::size_t i = 26; i < 34; ++i) EXPECT_EQ(header[i], ' ') << i;
  for (std::size_t i = 38; i < 58; ++i) EXPECT_EQ(header[i], 0) << i;
}

TEST_P(HeaderAddresses, PackedMessageHeader) {
  const NodeAddress a = GetParam().address;
  const PackedMessageHeader header = FillPackedMessageHeader(Config(), kPackedMessageAttribute);
  // The seven words leave no gap from offset 0 to 13, and no zone is among them.
  const WordField words[] = {
      {"message type", 0, 2}, {"origin node", 2, Bits(a.node)}, {"destination node", 4, Bits(a.node)},
      {"origin net", 6, Bits(a.net)}, {"destination net", 8, Bits(a.net)}, {"attribute", 10, 1},
      {"cost", 12, 0},
  };
  for (const WordField& word : words) {
    SCOPED_TRACE(word.field);
    EXPECT_EQ(Word(header, word.offset), word.value);
  }
}

// HighBytes has different high and low bytes in each part, so a swapped byte order shows; the
// negative values differ from each other, so a mix-up of net and node shows as well.
INSTANTIATE_TEST_SUITE_P(Addresses, HeaderAddresses,
                         ::testing::Values(AddressCase{"Typical", {2, 250, 104}},
                                           AddressCase{"Negative", {-1, -2, -3}},
                                           AddressCase{"Extremes", {32767, -32768, 0}},
                                           AddressCase{"HighBytes", {0x1234, 0x0FA0, 0x7F01}}),
                         [](const auto& info) { return std::string(info.param.what); });

struct PacketYearCase {
  std::uint16_t year, month;
  std::uint16_t yearWord, monthWord;
};

// The year word is a difference and not the last two digits: 2000 gives 100 and 2026 gives 126.
TEST(PacketHeaderDate, YearFrom1900AndMonthFromZero) {
  const PacketYearCase cases[] = {
      {1990, 3, 90, 2}, {1999, 12, 99, 11}, {2000, 1, 100, 0}, {2026, 12, 126, 11}, {1980, 1, 80, 0},
  };
  for (const PacketYearCase& c : cases) {
    SCOPED_TRACE(c.year);
    const PacketHeader header = FillPacketHeader(ClockReading{c.year, c.month, 1, 0, 0, 0}, MailerConfig{});
    EXPECT_EQ(Word(header, 4), c.yearWord);
    EXPECT_EQ(Word(header, 6), c.monthWord);
  }
}

struct FieldCase {
  const char* what;
  std::string text;
  std::string field;  // all 8 bytes
};

// At the exact width no NUL is left, so a reader of the field must go by its width. The text with
// a NUL is built with its length, 3, since a plain literal would end before the NUL.
TEST(SetNulFilledField, TextThenNulsToTheWidth) {
  const FieldCase cases[] = {
      {"empty", "", std::string(8, '\0')},
      {"shorter", "Abc", "Abc" + std::string(5, '\0')},
      {"its NUL kept", std::string("Ab\0", 3), "Ab" + std::string(6, '\0')},
      {"exactly the width", "12345678", "12345678"},
      {"longer is cut", "123456789", "12345678"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<std::uint8_t, 8> field;
    field.fill(0xEE);  // what an earlier message left
    SetNulFilledField(field, c.text);
    EXPECT_EQ(std::string(field.begin(), field.end()), c.field);
  }
}

}  // namespace
