/*
 * Checks how AppendVisible escapes control bytes and reports lack of room.
 */
#include "text/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VisibleText, WritesOutControlCharactersOnly) {
  BoundedText<80> text("a:");
  // The explicit length of 13 keeps the embedded NUL and the z after it.
  EXPECT_TRUE(AppendVisible(text, std::string_view("in\tb\x01\x1f\r\n\x7f\\\xe9\0z", 13)));
  EXPECT_EQ(text.View(), "a:in\\tb\\x01\\x1f\\r\\n\\x7f\\\xe9\\x00z");
}

TEST(VisibleText, SaysWhenItDidNotFit) {
  BoundedText<4> text;
  EXPECT_TRUE(AppendVisible(text, "ab\t"));
  EXPECT_EQ(text.View(), "ab\\t");
  EXPECT_FALSE(AppendVisible(text, "x"));
  // Escaped, the tab takes two characters, so four are needed.
  BoundedText<3> shorter;
  EXPECT_FALSE(AppendVisible(shorter, "ab\t"));
}

}  // namespace
