/*
 * Checks the exact bytes three writers put at a given address: words low byte first, text without
 * an end mark.
 */
#include "output/little_endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

TEST(LittleEndian, PutWordLowByteFirst) {
  const struct {
    std::uint16_t value;
    std::array<std::uint8_t, 2> bytes;
  } rows[] = {
      {0x0000, {0x00, 0x00}}, {0x00FA, {0xFA, 0x00}}, {0x0C1B, {0x1B, 0x0C}},
      {0x1234, {0x34, 0x12}}, {0x8000, {0x00, 0x80}}, {0xFFFF, {0xFF, 0xFF}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    // The 0xEE bytes on both sides show a write that is too wide or misplaced, and index 1 keeps
    // the word off the array's start.
    std::array<std::uint8_t, 4> record{0xEE, 0xEE, 0xEE, 0xEE};
    PutWord(record.data() + 1, row.value);
    EXPECT_EQ(record, (std::array<std::uint8_t, 4>{0xEE, row.bytes[0], row.bytes[1], 0xEE}));
  }
}

TEST(LittleEndian, PutSignedWordWritesTwosComplement) {
  // Negative values go out as 65536 plus the value: -21555 gives 43981, which is 0xABCD, so CD
  // comes first.
  const struct {
    std::int16_t value;
    std::array<std::uint8_t, 2> bytes;
  } rows[] = {
      {0, {0x00, 0x00}},  {1, {0x01, 0x00}},      {250, {0xFA, 0x00}},   {-1, {0xFF, 0xFF}},
      {-2, {0xFE, 0xFF}}, {-21555, {0xCD, 0xAB}}, {32767, {0xFF, 0x7F}}, {-32768, {0x00, 0x80}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    std::array<std::uint8_t, 2> record{};
    PutSignedWord(record.data(), row.value);
    EXPECT_EQ(record, row.bytes);
  }
}

TEST(LittleEndian, PutTextWritesNoTerminator) {
  std::array<std::uint8_t, 4> record{0xEE, 0xEE, 0xEE, 0xEE};
  PutText(record.data(), "AB");
  EXPECT_EQ(record, (std::array<std::uint8_t, 4>{'A', 'B', 0xEE, 0xEE}));
}

}  // namespace
