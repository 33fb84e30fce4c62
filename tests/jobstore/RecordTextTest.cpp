#include "engine/jobstore/RecordText.h"

#include <gtest/gtest.h>

// Text of the code page stays its bytes; other text becomes marked UTF-8,
// cut at a character's start, and reads back as the same characters.
TEST(RecordText, KeepsEveryCharacterWithinTheLimit) {
  EXPECT_EQ(RecordTextOf(u"caf\u00e9 & co", 254), "caf\xe9 & co");
  EXPECT_FALSE(IsUtf8RecordText("caf\xe9"));
  EXPECT_EQ(RecordTextChars("caf\xe9 \x80"), U"caf\u00e9 \u20ac");

  const std::u16string greek = u"\u0394\u03ad\u03bb\u03c4\u03b1 \U0001F600";
  const std::string field = RecordTextOf(greek, 254);
  EXPECT_TRUE(IsUtf8RecordText(field));
  EXPECT_EQ(RecordTextChars(field), U"\u0394\u03ad\u03bb\u03c4\u03b1 \U0001F600");

  std::u16string longText;
  for (int i = 0; i < 200; ++i)
    longText += u'\u0416'; // two UTF-8 bytes each
  const std::string cut = RecordTextOf(longText, 254);
  EXPECT_EQ(cut.size(), 253u); // the mark and 125 whole characters
  EXPECT_EQ(RecordTextChars(cut), std::u32string(125, U'\u0416'));
  // Bytes that are not UTF-8 after the mark read as replacement characters.
  EXPECT_EQ(RecordTextChars("\xEF\xBB\xBF" "a\xFF"), U"a\uFFFD");
}
