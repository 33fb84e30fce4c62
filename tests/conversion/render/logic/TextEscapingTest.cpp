#include "engine/conversion/TextEscaping.h"

#include <gtest/gtest.h>

namespace {

std::string Escaped(const std::string &text, bool raised = false) {
  TTextOut run;
  run.Text = text;
  run.Raised = raised;
  EscapeRunText(run);
  return run.Text;
}

TEST(EscapeRunText, WritesMarkupAndUpperHalfAsReferences) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"well-known", "well&#45;known"},
      {"a<b>&\"c\"", "a&#60;b&#62;&#38;&#34;c&#34;"},
      {"me@host", "me&#64;host"},
      {"tab\there", "tab&#9;here"},
      {std::string("x\x80y"), std::string("x\x80y")},
      {std::string("\x82"), std::string("\x82")},
      {std::string("\x83"), "&#131;"},
      {std::string("caf\xe9"), "caf&#233;"},
      {std::string("\x7f"), "&#127;"},
      {std::string("\xff"), "&#255;"},
      {std::string("a\0b\0", 4), "ab"}, // NUL is no character of a page
      {std::string("a\x01\x1f"), std::string("a\x01\x1f")},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Escaped(c.in), c.out) << c.in;
}

// 16-bit text keeps the characters the code page lacks: each '?' standing
// for one is written as that character's reference, a '?' that was printed
// stays, and the bytes of the code page come out as before.
TEST(EscapeRunText, CharactersOutsideTheCodePageBecomeReferences) {
  TTextOut run;
  run.Text = std::string("a?b? \xe9?") + "?-?";
  run.Chars = U"a\u2248b? \u00e9\U0001F600";
  run.Chars += U'\0';
  run.Chars += U"-\u05E9";
  ASSERT_EQ(run.Chars.size(), run.Text.size());
  EscapeRunText(run);
  EXPECT_EQ(run.Text, "a&#8776;b? &#233;&#128512;&#45;&#1513;");
  EXPECT_TRUE(run.Chars.empty());
  // Characters that do not match the text byte for byte are not used.
  TTextOut stale;
  stale.Text = "x?";
  stale.Chars = U"\u2248";
  EscapeRunText(stale);
  EXPECT_EQ(stale.Text, "x?");
  // A raised run still gets its entity after the references.
  TTextOut raised;
  raised.Text = "TM";
  raised.Chars = U"TM";
  raised.Raised = true;
  EscapeRunText(raised);
  EXPECT_EQ(raised.Text, "&trade;");
}

TEST(EscapeRunText, RaisedSuffixesBecomeEntities) {
  struct Case {
    std::string in;
    bool raised;
    std::string out;
  } cases[] = {
      {"TM", true, "&trade;"}, {"tm", true, "&trade;"}, {"ST", true, "st"},
      {"nd", true, "nd"},      {"2", true, "&sup2;"},   {"C", true, "&copy;"},
      {"R", true, "&reg;"},    {"T M", true, "T M"}, // the key must stand in the text itself
      {"TM", false, "TM"},     {"AB", true, "AB"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Escaped(c.in, c.raised), c.out) << c.in;
}

TEST(ReplaceFirstNoCase, ReplacesOnlyTheFirstOccurrence) {
  std::string s = "aXbxc";
  ReplaceFirstNoCase(s, "x", "--");
  EXPECT_EQ(s, "a--bxc");
  std::string t = "abc";
  ReplaceFirstNoCase(t, "z", "--");
  EXPECT_EQ(t, "abc");
}

TEST(EncodeBlanks, KeepsEdgeAndRepeatedBlanksVisible) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a   b", "a&nbsp;&nbsp; b"},
      {"a b", "a b"},
      {" a ", "&nbsp;a&nbsp;"},
      {" ", "&nbsp;"},
      {"  ", "&nbsp;&nbsp;"},
      {"a  b  c", "a&nbsp; b&nbsp; c"},
      {"", ""},
  };
  for (const auto &c : cases) {
    std::string s = c.in;
    EncodeBlanks(s);
    EXPECT_EQ(s, c.out) << "[" << c.in << "]";
  }
}

TEST(AddAutoLinks, LinksAddressesAsTheTableSays) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"no address here", "no address here"},
      {"see http://a.example/x.", "see <A HREF=\"http://a.example/x\">http://a.example/x</A>."},
      {"(http://a.example)", "(<A HREF=\"http://a.example\">http://a.example</A>)"},
      {"go www.site.example now",
       "go <A HREF=\"http://www.site.example\">www.site.example</A> now"},
      {"ftp.files.example", "<A HREF=\"ftp://ftp.files.example\">ftp.files.example</A>"},
      {"mailto:  joe@x.example", "<A HREF=\"mailto:joe@x.example\">mailto:joe@x.example</A>"},
      // The web scheme comes first; the text before its link is not searched again.
      {"www.a.example and http://b.example",
       "www.a.example and <A HREF=\"http://b.example\">http://b.example</A>"},
      {"<span class=\"ft0p1\">HTTP://Up.example</span>",
       "<span class=\"ft0p1\"><A HREF=\"HTTP://Up.example\">HTTP://Up.example</A></span>"},
      {"", ""},
  };
  for (const auto &c : cases) {
    std::string s = c.in;
    AddAutoLinks(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(AddAutoLinks, ScriptTextIsNeverLinked) {
  for (std::string s : {"run javascript:alert(1) now", "JavaScript:void(0)"}) {
    const std::string before = s;
    AddAutoLinks(s);
    EXPECT_EQ(s, before);
  }
}

TEST(AddAutoLinks, LinkTargetsNeverLeaveTheAttribute) {
  // Escaped run text has no raw quote or angle bracket, and the address
  // stops at one anyway.
  std::string s = "http://x.example/\"onmouseover=\"alert(1)";
  AddAutoLinks(s);
  EXPECT_EQ(s, "<A HREF=\"http://x.example/\">http://x.example/</A>\"onmouseover=\"alert(1)");
}

TEST(HtmlAttributes, EscapeMarkupCharacters) {
  EXPECT_EQ(EscapeHtmlAttribute("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&#39;");
  EXPECT_EQ(EscapeHtmlAttribute("plain"), "plain");
}

TEST(HtmlAttributes, ScriptAndDataTargetsAreUnsafe) {
  struct Case {
    std::string address;
    bool unsafe;
  } cases[] = {
      {"javascript:alert(1)", true}, {" JavaScript:x", true},    {"java\tscript:x", true},
      {"\x01vbscript:x", true},      {"DATA:text/html,x", true}, {"http://x.example", false},
      {"page2.htm", false},          {"mailto:a@b", false},      {"", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IsUnsafeLinkTarget(c.address), c.unsafe) << c.address;
}

} // namespace
