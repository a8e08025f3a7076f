/*
 * Checks that joining a directory and a name leaves exactly one separator between them, with the
 * separator taken from the platform passed in.
 */
#include "platform/path_join.h"

#include <gtest/gtest.h>

#include "support/memory_platform.h"
#include "platform/posix_platform.h"

namespace {

struct JoinCase {
  const char* directory;
  const char* expected;
};

TEST(JoinPath, OneSeparatorBetweenDirectoryAndName) {
  const char* const argv[] = {"vorquelin"};
  PosixPlatform posix(1, argv);
  // "/" already ends in the separator and gets no second one; the empty directory still gets one.
  for (const JoinCase& c : {JoinCase{"/", "/X.RSP"}, JoinCase{"/IN", "/IN/X.RSP"}, JoinCase{"", "/X.RSP"}}) {
    EXPECT_EQ(JoinPath(posix, c.directory, "X.RSP").View(), c.expected);
  }
  MemoryPlatform dos;
  for (const JoinCase& c : {JoinCase{"C:", "C:\\X.RSP"}, JoinCase{"C:\\IN", "C:\\IN\\X.RSP"}}) {
    EXPECT_EQ(JoinPath(dos, c.directory, "X.RSP").View(), c.expected);
  }
}

}  // namespace
