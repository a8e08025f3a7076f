/*
 * Checks that a text with a fixed maximum keeps the characters that fit and drops the rest, and
 * that Assign and Append return false when something was dropped. Text5 makes the cut visible with
 * short values.
 */
#include "text/bounded_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using Text5 = BoundedText<5>;

TEST(BoundedText, AssignKeepsTheFirstCharactersAndReportsTheFit) {
  const struct {
    std::string value;
    std::string stored;
    bool fits;
  } rows[] = {
      {"", "", true},
      {"250", "250", true},
      {"-2155", "-2155", true},
      {"-21555", "-2155", false},
      {"123456789", "12345", false},
      {std::string("a\0b", 3), std::string("a\0b", 3), true},  // a NUL counts in the length
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    // Starts with old contents so that the row with the empty value proves Assign replaces them.
    Text5 text("old");
    EXPECT_EQ(text.Assign(row.value), row.fits);
    EXPECT_EQ(text.View(), row.stored);
  }
}

TEST(BoundedText, ConstructionCutsSilently) {
  const Text5 text("ABCDEFG");
  EXPECT_EQ(text, "ABCDE");
}

TEST(BoundedText, AppendFillsUpToTheMaximum) {
  Text5 text("abc");
  EXPECT_TRUE(text.Append('d'));
  EXPECT_FALSE(text.Append("ef"));  // only the "e" fits
  EXPECT_EQ(text, "abcde");
  EXPECT_FALSE(text.Append('x'));
  // Appending nothing fits even a full text.
  EXPECT_TRUE(text.Append(""));
  EXPECT_EQ(text, "abcde");
}

TEST(BoundedText, RemoveLastAndLastOnEmptyText) {
  Text5 text("a");
  EXPECT_EQ(text.Last(), 'a');
  text.RemoveLast();
  EXPECT_TRUE(text.Empty());
  // On an empty text this must change nothing, not wrap the length below zero.
  text.RemoveLast();
  EXPECT_TRUE(text.Empty());
  EXPECT_EQ(text.Last(), '\0');
}

TEST(BoundedText, HoldsUpTo255Characters) {
  LongText text(std::string(300, 'x'));
  EXPECT_EQ(text.Size(), 255u);
  PathText path;
  EXPECT_TRUE(path.Assign(std::string(79, 'p')));
  EXPECT_FALSE(path.Append('q'));
}

}  // namespace
