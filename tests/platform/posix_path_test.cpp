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
  EXPECT_FALSE(ExpandPosixPath("in", "/" + longest, absolute));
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
    std::size_t position = 0;
    std::string_view component;
    while (NextPathComponent(row.path, position, component)) found.emplace_back(component);
    EXPECT_EQ(found, row.components);
  }
}

TEST(PosixPath, DosFileNames) {
  const struct {
    std::string name;
    bool dos;
  } rows[] = {
      {"00FA0C1B.RSP", true}, {"x.rs", true},         {"a!b#$%&.'()", true}, {"\xe9t\xe9.rsp", true},
      {"a\\b.rsp", false},  {"a/b.rsp", false},     {"a:b.rsp", false},    {"a*b.rsp", false},
      {"a?b.rsp", false},     {"a\"b.rsp", false},   {"a<b.rsp", false},    {"a>b.rsp", false},
      {"a|b.rsp", false},     {"a\tb.rsp", false},   {"a\x1f.rsp", false}, {"toolongname.rsp", false},
      {".vq-1-2.tmp", false}, {"x.rspx", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsDosFileName(row.name), row.dos);
  }
}

TEST(PosixPath, TemporaryNames) {
  EXPECT_EQ(TemporaryFileName(4711, 0).View(), ".vq-4711-0.tmp");
  const TemporaryName longest = TemporaryFileName(UINT32_MAX, UINT32_MAX);
  EXPECT_EQ(longest.View(), ".vq-4294967295-4294967295.tmp");
  EXPECT_TRUE(IsTemporaryFileName(longest));
  for (const char* other : {".vq-1-.tmp", ".vq--1.tmp", ".vq-1.tmp", ".vq-1-2.tmpx", "vq-1-2.tmp", ".vq-a-2.tmp",
                            ".vq-1-2-3.tmp", ".vq-.tmp", "1.tmp"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(IsTemporaryFileName(other));
  }
}

TEST(PosixPath, EqualIgnoringCase) {
  EXPECT_TRUE(EqualIgnoringCase("00Fa0C1b.Rsp", "00FA0C1B.RSP"));
  EXPECT_FALSE(EqualIgnoringCase("a.rsp", "a.rs"));
  EXPECT_FALSE(EqualIgnoringCase("\xe9", "\xc9"));  // only ASCII letters have a case
}

}  // namespace
