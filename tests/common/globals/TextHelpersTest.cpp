#include "common/UGlobal.h"
#include "platform/vcl/Classes.h"
#include <gtest/gtest.h>

TEST(TextHelpers, LineChainingIsOff) {
  EXPECT_FALSE(ChainLinesEnabled());
}

TEST(TextHelpers, RemoveSubstrings) {
  struct Case {
    std::string text;
    std::vector<std::string> list;
    std::string expected;
  };
  const Case cases[] = {
      {"A b&NBSP;c", {" ", "&nbsp;"}, "Abc"},
      {"aabb", {"ab"}, ""},     // removals that join a new occurrence
      {"xAbABy", {"ab"}, "xy"}, // case of the text ignored, rest kept
      {"keep", {""}, "keep"},   // an empty entry removes nothing
      {"", {" "}, ""},
      {"a b", {}, "a b"},
      {"\xC4x\xE4", {"\xE4"}, "\xC4x"}, // only ASCII letters fold
  };
  for (const Case &c : cases) {
    std::string text = c.text;
    RemoveSubstrings(text, c.list);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

TEST(TextHelpers, CollapseDoubleSeparators) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\out\\\\\\doc", "C:\\out\\\\doc"}, // one pass: three become two
      {"\\\\server\\share\\\\x", "\\\\server\\share\\x"},
      {"//", "/"}, // pair kept only beyond 2 characters
      {"a/\\b", "a/b"},
      {"//a//b", "//a/b"},
      {"", ""},
      {"\\", "\\"},
  };
  for (const auto &[in, out] : cases) {
    std::string path = in;
    CollapseDoubleSeparators(path);
    EXPECT_EQ(path, out) << in;
  }
}

TEST(TextHelpers, AppendStringsAddsEveryLineAndIgnoresMissingLists) {
  TStringList list, source;
  list.Add("first");
  source.Add("a");
  source.Add("b");
  AppendStrings(&list, &source);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[1], "a");
  EXPECT_EQ(list[2], "b");
  AppendStrings(nullptr, &source);
  AppendStrings(&list, nullptr);
  EXPECT_EQ(list.Count(), 3);
}

TEST(TextHelpers, FirstPosOfAny) {
  const std::string delimiters = " '\"`><";
  EXPECT_EQ(FirstPosOfAny(delimiters, "abc\">"), 4);
  EXPECT_EQ(FirstPosOfAny(delimiters, "abc"), 0);
  EXPECT_EQ(FirstPosOfAny(delimiters, ""), 0);
  EXPECT_EQ(FirstPosOfAny(delimiters, "<a"), 1);
  EXPECT_EQ(FirstPosOfAny(delimiters, "ab>c d"), 3);
}

TEST(TextHelpers, StripControlCharsKeeps32To254) {
  EXPECT_EQ(StripControlChars("a\tb\r\nc\xFF"
                              "d\x7F\xFE "),
            "abcd\x7F\xFE ");
  EXPECT_EQ(StripControlChars(std::string("x\0y", 3)), "xy");
}

TEST(TextHelpers, ContainsOtherChar) {
  EXPECT_FALSE(ContainsOtherChar("", " "));
  EXPECT_FALSE(ContainsOtherChar("   ", " "));
  EXPECT_TRUE(ContainsOtherChar("  x ", " "));
}

TEST(TextHelpers, IsUpperCaseText) {
  EXPECT_TRUE(IsUpperCaseText("ABC 123"));
  EXPECT_FALSE(IsUpperCaseText("123"));
  EXPECT_FALSE(IsUpperCaseText("ABc"));
  EXPECT_FALSE(IsUpperCaseText(""));
  EXPECT_TRUE(IsUpperCaseText("A\xE4")); // accented lower-case letters are no letters here
}

TEST(TextHelpers, IsMostlyCapitalized) {
  const std::pair<const char *, bool> cases[] = {
      {"The Big Red dog", true}, // 3 of 4
      {"I am here", false},      // a leading 'I' counts: 1 of 3
      {"Go I an", false},        // 'I' after a blank does not: 1 of 3
      {"Go Home an", true},      // 2 of 3
      {"A", false},              // one character
      {"", false},
      {"ab Cd", false}, // 1 of 2 is not more than half
      {"Ab Cd", true},
      {"ab C", false}, // the last character never starts a word
  };
  for (const auto &[text, expected] : cases)
    EXPECT_EQ(IsMostlyCapitalized(text), expected) << text;
}

TEST(TextHelpers, CountDistinctChars) {
  EXPECT_EQ(CountDistinctChars("aAbB"), 2);
  EXPECT_EQ(CountDistinctChars(""), 0);
  EXPECT_EQ(CountDistinctChars("a a"), 2);
  EXPECT_EQ(CountDistinctChars("\xC4\xE4"), 2); // not ASCII: no folding
}
