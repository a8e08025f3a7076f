/*
 * Checks the path functions as pure text work: no file is touched, and the current directory is
 * passed in as a string. ExpandPosixPath makes a path absolute and upper-case within the room of a
 * LongText, while NextPathComponent only splits a path and resolves nothing.
 */
#include "platform/posix_path.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(PosixPath, Expansion) {
  const struct {
    std::string path;
    std::string currentDirectory;
    std::string expanded;
  } rows[] = {
      {"/var/spool/fido/inbound", "/home/sysop", "/VAR/SPOOL/FIDO/INBOUND"},
      {"inbound", "/home/sysop", "/HOME/SYSOP/INBOUND"},
      {"inbound", "/", "/INBOUND"},
      {"", "/home/sysop", "/HOME/SYSOP"},
      {".", "/home/sysop", "/HOME/SYSOP"},
      {"mail\\in", "/bt", "/BT/MAIL/IN"},  // "\" from DOS configurations is a separator
      {"\\var\\mail", "/bt", "/VAR/MAIL"},
      {"./in/./out", "/bt", "/BT/IN/OUT"},
      {"../mail", "/bt/inbound", "/BT/MAIL"},
      {"../../../../in", "/bt", "/IN"},  // never above "/"
      {"/..", "/bt", "/"},
      {"..", "/", "/"},
      {"/", "/bt", "/"},
      {"mail/in/", "/bt", "/BT/MAIL/IN/"},  // the trailing separator stays
      {"mail\\in\\", "/bt", "/BT/MAIL/IN/"},
      {"mail//in", "/bt", "/BT/MAIL/IN"},
      {"c:\\mail", "/bt", "/BT/C:/MAIL"},  // a drive letter is an ordinary name
      {"Mixed.Case", "/bt", "/BT/MIXED.CASE"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path + " in " + row.currentDirectory);
    LongText absolute;
    EXPECT_TRUE(ExpandPosixPath(row.path, row.currentDirectory, absolute));
    EXPECT_EQ(absolute.View(), row.expanded);
  }
}

TEST(PosixPath, TooLongIsRefused) {
  const std::string longest(254, 'a');  // "/" and 254 letters: 255 fit
  LongText absolute;
  EXPECT_TRUE(ExpandPosixPath(longest, "/", absolute));
  EXPECT_EQ(absolute.Size(), 255u);
  EXPECT_FALSE(ExpandPosixPath(longest + "a", "/", absolute));
  // The limit is on the result, not on the path given: "in" is short, but the current directory
  // alone already fills the 255.
  EXPECT_FALSE(ExpandPosixPath("in", "/" + longest, absolute));
  // The trailing separator is kept and so counts: 1 + 254 + 1 is 256.
  EXPECT_FALSE(ExpandPosixPath(longest + "/", "/", absolute));
}

TEST(PosixPath, Components) {
  const struct {
    std::string path;
    std::vector<std::string> components;
  } rows[] = {
      {"", {}},
      {"/", {}},
      {"\\", {}},
      {"in", {"in"}},
      {"/var//spool\\fido/", {"var", "spool", "fido"}},
      {"./in/../IN", {".", "in", "..", "IN"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    std::vector<std::string> found;
    // The position carries the progress from call to call, so it starts at 0 for each row.
    // Repeated and trailing separators yield no empty components.
    std::size_t position = 0;
    std::string_view component;
    while (NextPathComponent(row.path, position, component)) found.emplace_back(component);
    EXPECT_EQ(found, row.components);
  }
}

}  // namespace
