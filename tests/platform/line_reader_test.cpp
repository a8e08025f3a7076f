/*
 * Checks how a text file is cut into lines, by reading files of the in-memory platform through
 * buffers of several sizes. The expected lines must not depend on the buffer size, since a refill
 * can fall at any byte. A last test makes a read fail in the middle of a line.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/memory_platform.h"

namespace {

// Every line of a file, read through a buffer of the given size until the
// reader says the text has ended.
std::vector<std::string> ReadAllLines(const std::string& content, std::size_t bufferSize) {
  MemoryPlatform dos;
  dos.AddFile("C:\\BT\\BINKLEY.CFG", content);
  std::vector<std::uint8_t> buffer(bufferSize);
  TextFile text;
  text.buffer = buffer;
  EXPECT_EQ(dos.OpenForReading("C:\\BT\\BINKLEY.CFG", text.handle), DosError::kNone);
  std::vector<std::string> lines;
  bool atEnd = false;
  // Each line but the last uses up at least one byte, so n bytes give at most n + 1 lines. The
  // bound ends the loop if the reader never reports the end.
  while (!atEnd && lines.size() <= content.size()) {
    LineText line;
    EXPECT_EQ(dos.ReadLine(text, line, atEnd), DosError::kNone);
    lines.emplace_back(line.View());
  }
  return lines;
}

// Longer than the 127 characters a line keeps; the other 73 are dropped up to the line end, so the
// next line is still "B".
const std::string kLong(200, 'X');

// CR ends a line and takes one following LF with it, while Ctrl-Z ends the whole text. A line end
// just before the end of the text adds no empty line, yet an empty file still gives one.
TEST(LineReader, LineEndsAndTheEndOfTheText) {
  const struct {
    const char* what;
    std::string content;
    std::vector<std::string> lines;
  } rows[] = {
      {"CR LF", "A\r\nBC\r\n", {"A", "BC"}},
      {"CR alone", "A\rBC", {"A", "BC"}},
      {"last line without end", "A\r\nBC", {"A", "BC"}},
      {"lone LF is a character", "A\nB\r\nC", {"A\nB", "C"}},
      {"only one LF after CR", "A\r\n\nB", {"A", "\nB"}},
      {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
      {"empty lines", "\r\n\r\nB\r\n", {"", "", "B"}},
      {"empty file", "", {""}},
      {"Ctrl-Z inside a line",
       std::string("AB\x1A"
                   "C\r\nD"),
       {"AB"}},
      {"Ctrl-Z after a line end",
       std::string("A\r\n\x1A"
                   "B\r\n"),
       {"A"}},
      {"Ctrl-Z after CR", std::string("A\r\x1A\nB"), {"A"}},
      {"tab and NUL are characters", std::string("A\tB\0C\r\n", 7), {std::string("A\tB\0C", 5)}},
      {"127 characters count", kLong + "\r\nB", {kLong.substr(0, 127), "B"}},
      {"127 exactly", kLong.substr(0, 127) + "\rB", {kLong.substr(0, 127), "B"}},
      {"LF-only file is one line", "SYSOP A\nNETMAIL B\n", {"SYSOP A\nNETMAIL B\n"}},
  };
  // Small buffers make CR and LF, and a long line, straddle refills.
  for (std::size_t bufferSize : {1u, 2u, 3u, 4u, 5u, 15360u}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.what) + ", buffer " + std::to_string(bufferSize));
      EXPECT_EQ(ReadAllLines(row.content, bufferSize), row.lines);
    }
  }
}

TEST(LineReader, ReadFailureIsReported) {
  MemoryPlatform dos;
  dos.AddFile("C:\\BT\\BINKLEY.CFG", "ABCDEFGH\r\n");
  std::vector<std::uint8_t> buffer(4);
  TextFile text;
  text.buffer = buffer;
  ASSERT_EQ(dos.OpenForReading("C:\\BT\\BINKLEY.CFG", text.handle), DosError::kNone);
  // The first read fills the four-byte buffer with "ABCD", which holds no line end, so the same
  // ReadLine call has to read again and meets the failure.
  dos.FailCall(MemoryPlatform::Op::kRead, 2, DosError::kReadFault);
  LineText line;
  bool atEnd = false;
  EXPECT_EQ(dos.ReadLine(text, line, atEnd), DosError::kReadFault);
}

}  // namespace
