// The Linux line rule on real files, through the Linux platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/memory_platform.h"
#include "platform/posix_platform.h"

namespace {

// On Linux a lone LF ends a line too, as every editor there writes them;
// CR and CR LF end one as before.
TEST(LineReader, LinuxEndsLinesAtALoneLineFeed) {
  const struct {
    std::string content;
    std::vector<std::string> lines;
  } rows[] = {
      {"SYSOP A\nNETMAIL B\n", {"SYSOP A", "NETMAIL B"}},
      {"A\r\nB\rC\nD", {"A", "B", "C", "D"}},
      {"A\n\nB", {"A", "", "B"}},
      {"A\n\rB", {"A", "", "B"}},
      {"A\r\n\nB", {"A", "", "B"}},
      {"A\n\x1A" "B\n", {"A"}},
      {"\n", {""}},
  };
  std::string path = (std::filesystem::temp_directory_path() / "vq-lines-XXXXXX").string();
  const int fd = ::mkstemp(path.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  const char* argv[1] = {"vorquelin"};
  PosixPlatform posix(1, argv);
  EXPECT_TRUE(posix.LineFeedEndsLine());
  EXPECT_FALSE(MemoryPlatform().LineFeedEndsLine());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.content);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << row.content;
    for (std::size_t bufferSize : {1u, 2u, 4096u}) {
      std::vector<std::uint8_t> buffer(bufferSize);
      TextFile text;
      text.buffer = buffer;
      ASSERT_EQ(posix.OpenForReading(path, text.handle), DosError::kNone);
      std::vector<std::string> lines;
      bool atEnd = false;
      while (!atEnd && lines.size() <= row.content.size()) {
        LineText line;
        EXPECT_EQ(posix.ReadLine(text, line, atEnd), DosError::kNone);
        lines.emplace_back(line.View());
      }
      EXPECT_EQ(posix.Close(text.handle), DosError::kNone);
      EXPECT_EQ(lines, row.lines) << "buffer " << bufferSize;
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
