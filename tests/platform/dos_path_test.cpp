/*
 * Checks how a DOS path is made absolute from a default drive and a current directory, and which
 * drive a path belongs to.
 */
#include "support/dos_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DosPath, Expansion) {
  const struct {
    std::string path;
    char drive;
    // Belongs to the drive the path names, not to the default drive, and has no leading backslash:
    // "d:inbound" with "FD" becomes D:\FD\INBOUND even though the default is C.
    std::string currentDirectory;
    std::string expanded;
  } rows[] = {
      {"c:\\mail\\in\\", 'C', "", "C:\\MAIL\\IN\\"},  // the trailing backslash stays
      {"C:\\", 'C', "BT", "C:\\"},
      {"C:", 'C', "", "C:\\"},
      {"inbound", 'C', "BT", "C:\\BT\\INBOUND"},
      {"inbound", 'C', "", "C:\\INBOUND"},
      {"d:inbound", 'C', "FD", "D:\\FD\\INBOUND"},
      {"\\mail", 'C', "BT", "C:\\MAIL"},
      {".\\inbound\\.", 'C', "BT", "C:\\BT\\INBOUND"},
      {"..\\mail\\in", 'C', "BT\\INBOUND", "C:\\BT\\MAIL\\IN"},
      {"..\\..\\..\\in", 'C', "BT", "C:\\IN"},  // never past the root
      {"C:\\..", 'C', "", "C:\\"},
      {"..", 'C', "BT", "C:\\"},
      {"c:\\bt\\..\\mail\\", 'C', "", "C:\\MAIL\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path + " in " + row.drive + ":\\" + row.currentDirectory);
    EXPECT_EQ(ExpandDosPath(row.path, row.drive, row.currentDirectory), row.expanded);
  }
}

TEST(DosPath, DriveOfAPath) {
  EXPECT_EQ(DriveOf("d:\\x", 'C'), 'D');
  EXPECT_EQ(DriveOf("\\x", 'C'), 'C');
  // Only a letter before the colon names a drive, so "1:" falls back to the default.
  EXPECT_EQ(DriveOf("1:\\x", 'C'), 'C');
}

}  // namespace
