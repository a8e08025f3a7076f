#include "platform/posix_file_syncs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Every way with every gain a file system can give: the files synced, a
// descriptor that cannot be (not open) failing alone, whatever the files
// before and after it did, and the directory beside them synced too.
TEST(FileSyncs, EveryWayWithEveryGain) {
  std::string root = (fs::temp_directory_path() / "vq-syncs-XXXXXX").string();
  ASSERT_NE(::mkdtemp(root.data()), nullptr);
  const int directory = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  constexpr std::size_t kBad = 3;
  std::array<SyncItem, 6> items;
  items[0] = SyncItem{directory, true};
  for (std::size_t i = 1; i < items.size(); ++i) {
    const int file = i == kBad ? (1 << 20) : ::open(root.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    if (i != kBad) {
      ASSERT_EQ(::write(file, "x", 1), 1);
    }
    items[i] = SyncItem{file, false};
  }
  for (const SyncWay way : {SyncWay::kRing, SyncWay::kThreads, SyncWay::kOneByOne}) {
    for (const SyncGain gain : {SyncGain::kTogether, SyncGain::kWritebackFirst, SyncGain::kNone}) {
      SCOPED_TRACE(testing::Message() << "way " << static_cast<int>(way) << ", gain " << static_cast<int>(gain));
      FileSyncs syncs(way);
      std::array<int, items.size()> results;
      results.fill(-2);
      syncs.SyncAll(items, results, gain);
      for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(results[i], i == kBad ? EBADF : 0) << i;
      }
    }
  }
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (i != kBad) ::close(items[i].descriptor);
  }
  ::close(directory);
  fs::remove_all(root);
}

}  // namespace
