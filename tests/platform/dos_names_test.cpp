/*
 * Checks the predicates that sort file names: which have the MS-DOS 8.3 form, which mean a device,
 * and which are the program's own temporary names. Fixed tables give the expected answer beside
 * each name, and no test leaves state for another.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(DosNames, DosFileNames) {
  // At most eight characters, a dot and three more: toolongname has eleven and rspx four, so both
  // fail. Bytes above 0x7F pass, control characters do not.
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

TEST(DosNames, DeviceNames) {
  // An extension or a space before it does not hide a device, but a leading space makes an
  // ordinary name. COM1 and COM9 are devices, COM0 and COM10 are not.
  const struct {
    std::string name;
    bool device;
  } rows[] = {
      {"AUX.RSP", true},   {"con.rsp", true},   {"Nul.Rs1", true},   {"PRN", true},       {"COM1.RS0", true},
      {"com9.rsp", true},  {"LPT1.RSP", true},  {"lpt9.txt", true},  {"AUX .RSP", true},  {"NUL.", true},
      {"COM0.RSP", false}, {"LPT.RSP", false},  {"COM10.RSP", false}, {"COMA.RSP", false}, {"AUXX.RSP", false},
      {"XAUX.RSP", false}, {"CO.RSP", false},   {" AUX.RSP", false}, {"RSP.AUX", false},  {"", false},
      {"CONIN$.RSP", true}, {"conout$.rs1", true}, {"CONIN.RSP", false}, {"CONOUT.RSP", false},
      {"CONERR$.RSP", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsDeviceName(row.name), row.device);
  }
}

TEST(DosNames, TemporaryNames) {
  EXPECT_EQ(TemporaryFileName(4711, 0).View(), ".vq-4711-0.tmp");
  // The largest values give 4 + 10 + 1 + 10 + 4 = 29 characters, the most a TemporaryName has to
  // hold.
  const TemporaryName longest = TemporaryFileName(UINT32_MAX, UINT32_MAX);
  EXPECT_EQ(longest.View(), ".vq-4294967295-4294967295.tmp");
  EXPECT_TRUE(IsTemporaryFileName(longest));
  // Each name breaks one part of the form: a number left out, a third one, a letter, or another
  // prefix or suffix.
  for (const char* other : {".vq-1-.tmp", ".vq--1.tmp", ".vq-1.tmp", ".vq-1-2.tmpx", "vq-1-2.tmp", ".vq-a-2.tmp",
                            ".vq-1-2-3.tmp", ".vq-.tmp", "1.tmp", ".vq-msgid", ".vq-lock"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(IsTemporaryFileName(other));
  }
}

TEST(DosNames, EqualIgnoringCase) {
  EXPECT_TRUE(EqualIgnoringCase("00Fa0C1b.Rsp", "00FA0C1B.RSP"));
  EXPECT_FALSE(EqualIgnoringCase("a.rsp", "a.rs"));
  EXPECT_FALSE(EqualIgnoringCase("\xe9", "\xc9"));  // only ASCII letters have a case
}

}  // namespace
