// What both real platforms share, run on the one of the build.
#include "platform/system_platform.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dos_names.h"
#include "platform/native_platform.h"
#include "platform/scoped_file.h"

namespace {

namespace fs = std::filesystem;

std::uint32_t ThisProcess() {
#ifdef _WIN32
  return static_cast<std::uint32_t>(::_getpid());
#else
  return static_cast<std::uint32_t>(::getpid());
#endif
}

// The name this process's temporary of a counter has.
std::string Ours(std::uint32_t counter) { return std::string(TemporaryFileName(ThisProcess(), counter).View()); }

class SystemPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time apart. Ids are reused, so a tree
    // left by an earlier process may be in the way and is removed first.
    root_ = fs::temp_directory_path() / ("vq-system-" + std::to_string(ThisProcess()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    ASSERT_EQ(platform_.OpenDirectory(root_.string(), directory_.Handle()), DosError::kNone);
  }
  void TearDown() override {
    (void)directory_.Close();
    // With an error_code the removal reports a failure instead of throwing, so cleanup that fails
    // does not fail the test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void Take(std::uint32_t counter) { std::ofstream(root_ / Ours(counter)) << "taken"; }
  std::ptrdiff_t Entries() const { return std::distance(fs::directory_iterator(root_), fs::directory_iterator()); }

  fs::path root_;
  const char* const argv_[1] = {"vorquelin"};
  NativePlatform platform_{1, argv_};
  // Built from platform_, so it must be declared after it; members are destroyed in reverse order,
  // so it also goes while the platform still exists.
  ScopedDirectory directory_{platform_};
};

TEST_F(SystemPlatformTest, TakenTemporaryNamesArePassedOver) {
  Take(0);
  ScopedFile file(platform_);
  TemporaryName name;
  ASSERT_EQ(platform_.CreateTemporary(directory_.Get(), file.Handle(), name), DosError::kNone);
  EXPECT_EQ(name.View(), Ours(1));
  EXPECT_EQ(file.Close(), DosError::kNone);
  std::ifstream kept(root_ / Ours(0));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "taken");

  // A hundred taken in a row: given up, nothing made.
  for (std::uint32_t counter = 2; counter < 102; ++counter) Take(counter);
  const std::ptrdiff_t before = Entries();
  // Counters 2 to 101 are the hundred names taken above, and the call stops after them with the
  // error of a name that exists.
  EXPECT_EQ(platform_.CreateTemporary(directory_.Get(), file.Handle(), name), DosError::kFileExists);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Entries(), before);
  // The names tried are never tried again.
  ASSERT_EQ(platform_.CreateTemporary(directory_.Get(), file.Handle(), name), DosError::kNone);
  // The failed call used up counters 2 to 101, so this one starts at 102. A count that fell back
  // to 2 would meet the same hundred names and fail again.
  EXPECT_EQ(name.View(), Ours(102));
  EXPECT_EQ(file.Close(), DosError::kNone);
}

}  // namespace
