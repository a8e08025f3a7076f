#include "platform/dos_wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DosWildcard, ShortNames) {
  const struct {
    std::string name;
    bool isShort;
  } rows[] = {
      {"X", true},         {"00FA0C1B.RSP", true}, {"12345678.ABC", true},
      {"BADREQ.TX", true}, {"X.R", true},          {"123456789.RSP", false},
      {"X.RSPX", false},   {".RSP", false},        {"", false},
      {"X.", false},       {"A.B.C", false},       {"a.b", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsShortName(row.name), row.isShort);
  }
}

TEST(DosWildcard, Matching) {
  const struct {
    std::string name;
    std::string pattern;
    bool matches;
  } rows[] = {
      // "?" at the end of the extension matches one character or none.
      {"00FA0C1B.RSP", "*.RS?", true},
      {"00010002.RS", "*.RS?", true},
      {"FFFF0001.RS0", "*.RS?", true},
      {"X.R", "*.RS?", false},
      {"X.RSPX", "*.RS?", false},
      {"X.RSPX.RSP", "*.RS?", false},
      {"RSP", "*.RS?", false},
      {"X.TXT", "*.RS?", false},
      {"BADREQ.TX", "BADREQ.TX?", true},
      {"BADREQ.TXT", "BADREQ.TX?", true},
      {"BADREQ1.TXT", "BADREQ.TX?", false},
      {"BADRE.TXT", "BADREQ.TX?", false},
      {"BADREQ.T", "BADREQ.TX?", false},
      {"BADREQ", "BADREQ.TX?", false},
      // Letter case is ignored on both sides.
      {"00fa0c1b.rsp", "*.RS?", true},
      {"BadReq.Txt", "badreq.tx?", true},
      {"12.MSG", "*.MSG", true},
      {"12.MSGX", "*.MSG", false},
      {"123456789.MSG", "*.MSG", false},
      // "*" ends the comparison of its part; a "*" in the name stands for
      // "?" to the end of its part, as MS-DOS pads it.
      {"X", "*.*", true},
      {"X.RSP", "*", false},
      {"AB.RSP", "A?.RSP", true},
      {"A*.RSP", "A?.RSP", false},
      {"A*.RSP", "A*.RSP", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name + " ~ " + row.pattern);
    EXPECT_EQ(MatchesWildcard(row.name, row.pattern), row.matches);
  }
}

}  // namespace
