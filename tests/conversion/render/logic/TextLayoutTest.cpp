/*
 * Tests the steps that lay out a page's text runs as HTML. BuildLines chains runs into lines
 * through Joined and NextOnLine, marks raised and lowered runs, ties hyperlinks to runs and adds a
 * position rule for each line. WriteFontStyles adds font rules, and WriteTextDivs writes one div
 * per line with nested spans. Tests call BuildLines before these writers. LinkTarget and
 * MergeDriverText are checked on their own.
 */
#include "engine/conversion/TextLayout.h"

#include <gtest/gtest.h>

#include "engine/conversion/FontManager.h"
#include "engine/conversion/FontMapper.h"
#include "engine/conversion/PageRendererContext.h"

namespace {

// Bottom is the top plus the height cut to an integer; every run has the same face, black colour
// and pitch-and-family 0x20.
TTextOut MakeRun(int32_t left, int32_t right, int32_t top, int32_t baseline,
                 const std::string &text, float height = 16) {
  TTextOut r;
  r.Left = left;
  r.Right = right;
  r.Top = top;
  r.Baseline = baseline;
  r.Bottom = top + static_cast<int32_t>(height);
  r.Height = height;
  r.Text = text;
  r.Face = "Arial";
  r.PitchAndFamily = 0x20;
  r.Colour = "000000";
  return r;
}

// The context points at this Page's own font manager and mapper, and both carry the same page
// number, which shows in style names such as ts2p5.
struct Page {
  TFontManager fonts;
  TFontMapper mapper;
  TEnumData c;
  explicit Page(int32_t page = 1) {
    c.Page = page;
    fonts.Page = page;
    c.FontManager = &fonts;
    c.FontMapper = &mapper;
  }
  // Keeps only the page styles that start with prefix.
  std::vector<std::string> Styles(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const auto &s : c.Out.PageStyles)
      if (s.rfind(prefix, 0) == 0)
        out.push_back(s);
    return out;
  }
};

TEST(BuildLines, TouchingRunsOnOneBaselineFormOneLine) {
  Page p;
  // The second run starts where the first ends (x = 50) on the same baseline, so it joins. The
  // head takes NextOnLine 1, its Right grows to 90, and one position rule is written.
  p.c.Out.Runs = {MakeRun(10, 50, 20, 32, "Hello"), MakeRun(50, 90, 20, 32, "world")};
  BuildLines(p.c);
  EXPECT_TRUE(p.c.Out.Runs[1].Joined);
  EXPECT_EQ(p.c.Out.Runs[0].NextOnLine, 1);
  EXPECT_EQ(p.c.Out.Runs[0].Right, 90);
  EXPECT_EQ(p.Styles(" .ts").size(), 1u);

  Page q;
  // A one-pixel gap (51 against 50) keeps the runs apart, which gives two div lines.
  q.c.Out.Runs = {MakeRun(10, 50, 20, 32, "Hello"), MakeRun(51, 90, 20, 32, "world")};
  BuildLines(q.c);
  EXPECT_FALSE(q.c.Out.Runs[1].Joined);
  WriteTextDivs(q.c);
  EXPECT_EQ(q.c.Out.Lines.size(), 2u);
}

TEST(BuildLines, PositionRuleUsesTheHighestRun) {
  Page p(2);
  std::vector<TTextOut> runs;
  for (int i = 0; i < 5; ++i)
    runs.push_back(MakeRun(1000 + i * 100, 1050 + i * 100, 500 + i * 40, 512 + i * 40, "x"));
  runs.push_back(MakeRun(120, 200, 47, 60, "Line"));
  // The raised "TM" (baseline 58, above 60) starts higher than its head (45 against 47), and the
  // rule takes that top with the head's left of 120.
  runs.push_back(MakeRun(200, 220, 45, 58, "TM"));
  p.c.Out.Runs = runs;
  BuildLines(p.c);
  EXPECT_TRUE(p.c.Out.Runs[6].Joined);
  EXPECT_TRUE(p.c.Out.Runs[6].Raised);
  const auto rules = p.Styles(" .ts2p5");
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0], " .ts2p5{position:absolute;left:120px;top:45px;}");
}

TEST(BuildLines, SubscriptJoinsLowerAndShrinks) {
  Page p;
  // The "2" sits lower (baseline 36 against 32) and is shorter, so it joins without being raised
  // and its height goes from 10 to 8.
  p.c.Out.Runs = {MakeRun(10, 50, 20, 32, "H"), MakeRun(50, 58, 23, 36, "2", 10)};
  BuildLines(p.c);
  EXPECT_TRUE(p.c.Out.Runs[1].Joined);
  EXPECT_FALSE(p.c.Out.Runs[1].Raised);
  EXPECT_EQ(p.c.Out.Runs[1].Height, 8.0f);
}

TEST(BuildLines, RunLeftOfTheHeadNeverJoins) {
  Page p;
  p.c.Out.Runs = {MakeRun(10, 50, 20, 32, "Hello"), MakeRun(5, 50, 20, 32, "x")};
  // Run 1 touches the head's right edge at 5 but lies left of the head's left edge at 10.
  p.c.Out.Runs[1].Left = 5;
  p.c.Out.Runs[0].Right = 5; // touching the line's right edge at its left
  BuildLines(p.c);
  EXPECT_FALSE(p.c.Out.Runs[1].Joined);
}

TEST(BuildLines, BulletBlankWordWithJoinText) {
  Page p;
  p.c.Options.JoinText = true;
  // With JoinText the blank after the bullet joins it, while the word after the blank does not
  // join even though it touches.
  p.c.Out.Runs = {MakeRun(10, 20, 20, 32, "\x95"), MakeRun(20, 30, 20, 32, " "),
                  MakeRun(30, 80, 20, 32, "Item")};
  BuildLines(p.c);
  EXPECT_TRUE(p.c.Out.Runs[1].Joined);
  EXPECT_FALSE(p.c.Out.Runs[2].Joined);
}

TEST(BuildLines, OverlapJoinsOnlyWithJoinText) {
  for (bool join : {false, true}) {
    Page p;
    p.c.Options.JoinText = join;
    // The first run's right (52) passes the second run's left (50) by 2.
    p.c.Out.Runs = {MakeRun(10, 52, 20, 32, "Hello"), MakeRun(50, 90, 20, 32, "world")};
    BuildLines(p.c);
    EXPECT_EQ(p.c.Out.Runs[1].Joined, join);
  }
}

TEST(BuildLines, LookAheadLimitsJoining) {
  Page p;
  p.c.LookAhead = 5;
  std::vector<TTextOut> runs{MakeRun(10, 50, 20, 32, "Head")};
  for (int i = 1; i <= 5; ++i)
    runs.push_back(MakeRun(1000, 1010, 300 + 30 * i, 312 + 30 * i, "y"));
  runs.push_back(MakeRun(50, 90, 20, 32, "far"));
  p.c.Out.Runs = runs;
  BuildLines(p.c);
  EXPECT_FALSE(p.c.Out.Runs[6].Joined);
  p.c.Out.Runs = runs;
  p.c.LookAhead = 0;
  // Cleared so that the rules from the first pass are not counted again.
  p.c.Out.PageStyles.clear();
  BuildLines(p.c);
  EXPECT_TRUE(p.c.Out.Runs[6].Joined);
}

TEST(BuildLines, JoinedRunIsNotTakenTwice) {
  Page p;
  // Run 2 joins run 0; run 1 is a later head whose right edge also touches it.
  p.c.Out.Runs = {MakeRun(10, 50, 20, 32, "a"), MakeRun(30, 50, 20, 32, "b"),
                  MakeRun(50, 60, 20, 32, "c")};
  BuildLines(p.c);
  EXPECT_TRUE(p.c.Out.Runs[2].Joined);
  // Run 1 gets no NextOnLine, since run 0 has already taken run 2.
  EXPECT_EQ(p.c.Out.Runs[1].NextOnLine, 0);
}

TEST(BuildLines, NoRunsNoPositionHeaderButFontHeader) {
  Page p;
  BuildLines(p.c);
  WriteFontStyles(p.c);
  // With no runs the styles hold an empty entry and the font header, and no position header.
  EXPECT_EQ(p.c.Out.PageStyles, (std::vector<std::string>{"", " /* Font Styles */"}));
}

TEST(WriteTextDivs, SpansOfALine) {
  Page p(2);
  // Page 2 gives class ts2p0 for the line headed by run 0. The bold second run gets its own font
  // class ft1p2, and its span sits inside the first run's span.
  p.c.Out.Runs = {MakeRun(10, 50, 20, 32, "Hello "), MakeRun(50, 90, 20, 32, "world")};
  p.c.Out.Runs[1].Style = RunStyleBold;
  BuildLines(p.c);
  WriteFontStyles(p.c);
  WriteTextDivs(p.c);
  ASSERT_EQ(p.c.Out.Lines.size(), 1u);
  EXPECT_EQ(p.c.Out.Lines[0], "<div class=ts2p0><span class=\"ft0p2\">Hello <span "
                              "class=\"ft1p2\">world</span></span></div>");
  EXPECT_EQ(p.Styles(" .ft1p2"), (std::vector<std::string>{" .ft1p2{font-weight:bold;}"}));
}

TEST(WriteTextDivs, UnderlineEscapingAndAutoLinks) {
  Page p;
  // The first run's markup characters become numeric references, and the underlined run is wrapped
  // in U with its address linked inside it.
  p.c.Out.Runs = {MakeRun(10, 50, 20, 32, "<b>&"), MakeRun(50, 90, 20, 32, "www.a.example")};
  p.c.Out.Runs[1].Style = RunStyleUnderline;
  BuildLines(p.c);
  WriteTextDivs(p.c);
  EXPECT_EQ(p.c.Out.Lines[0], "<div class=ts1p0><span class=\"ft0p1\">&#60;b&#62;&#38;<U><A "
                              "HREF=\"http://www.a.example\">www.a.example</A></U></span></div>");
  // The link is shown in the colour of its text, not the browser's.
  WriteFontStyles(p.c);
  EXPECT_EQ(p.Styles(" span A"), (std::vector<std::string>{" span A{color:inherit}"}));
}

THyperlinkEntry Link(const std::string &text, const std::string &address, int32_t length) {
  THyperlinkEntry l;
  l.Text = text;
  l.Address = address;
  l.Length = length;
  return l;
}

TEST(BuildLines, HyperlinkConsumesTheRunsItTies) {
  Page p;
  // The link covers 14 characters, "one two three " (4 + 4 + 6). The caret that ends "see^" marks
  // where the link starts and is removed. Tying the runs leaves the link's Text at "four" and its
  // Length at 0, so run 4 stays unlinked.
  p.c.Links = {Link("one two three four", "http://x.example/?a=1&b=\"2\"", 14)};
  p.c.Out.Runs = {MakeRun(0, 10, 20, 32, "see^"), MakeRun(10, 30, 20, 32, "one "),
                  MakeRun(30, 50, 20, 32, "two "), MakeRun(50, 70, 20, 32, "three "),
                  MakeRun(70, 90, 20, 32, "four www.b.example")};
  BuildLines(p.c);
  EXPECT_EQ(p.c.Out.Runs[0].Text, "see");
  EXPECT_EQ(p.c.Out.Runs[1].LinkIndex, 0);
  EXPECT_EQ(p.c.Out.Runs[2].LinkIndex, 0);
  EXPECT_EQ(p.c.Out.Runs[3].LinkIndex, 0);
  EXPECT_EQ(p.c.Out.Runs[4].LinkIndex, -1);
  EXPECT_EQ(p.c.Links[0].Text, "four");
  EXPECT_EQ(p.c.Links[0].Length, 0);
  WriteTextDivs(p.c);
  ASSERT_EQ(p.c.Out.Lines.size(), 1u);
  // The address is escaped, and a linked line gets no automatic links.
  EXPECT_NE(p.c.Out.Lines[0].find("<A HREF=\"http://x.example/?a=1&amp;b=&quot;2&quot;\">one </A>"),
            std::string::npos);
  EXPECT_EQ(p.c.Out.Lines[0].find("HREF=\"http://www.b"), std::string::npos);
}

TEST(BuildLines, LinkNeedsTheCaretMarker) {
  Page p;
  p.c.Links = {Link("one", "http://x.example", 3)};
  // A caret inside a run, not at its end, marks no link and stays in the text.
  p.c.Out.Runs = {MakeRun(0, 10, 20, 32, "s^ee"), MakeRun(10, 30, 20, 32, "one")};
  BuildLines(p.c);
  EXPECT_EQ(p.c.Out.Runs[1].LinkIndex, -1);
  EXPECT_EQ(p.c.Out.Runs[0].Text, "s^ee");
}

TEST(LinkTarget, ScriptTargetsAreNotLinked) {
  for (std::string address : {"javascript:alert(1)", "VBScript:x", " data:text/html,x"}) {
    Page p;
    p.c.Links = {Link("go", address, 2)};
    p.c.Out.Runs = {MakeRun(0, 10, 20, 32, "^"), MakeRun(10, 30, 20, 32, "go")};
    BuildLines(p.c);
    // The run is still tied to the link, but no href is written for a script or data target.
    EXPECT_EQ(p.c.Out.Runs[1].LinkIndex, 0);
    WriteTextDivs(p.c);
    for (const auto &line : p.c.Out.Lines)
      EXPECT_EQ(line.find("HREF"), std::string::npos) << line;
  }
}

TEST(LinkTarget, BookmarkLinksPointToTheirWebPage) {
  struct Case {
    int32_t targetPage, every;
    bool frames;
    std::string href;
  } cases[] = {
      {3, 2, false, "page2.htm"}, {1, 2, false, "page.htm"},  {2, 2, false, "page.htm"},
      {2, 2, true, "page1.htm"},  {5, 0, false, "page5.htm"},
  };
  // The cases fit web page (target − 1) / every + 1. Target 3 with every 2 is web page 2, and
  // targets 1 and 2 are web page 1, which carries no number unless frames are added. Every 0 uses
  // the target page itself.
  for (const auto &k : cases) {
    Page p;
    p.c.Options.HtmlFilename = "page";
    p.c.Options.HtmlExtension = ".htm";
    p.c.Options.NewWebPageEvery = k.every;
    p.c.Options.AddFrames = k.frames;
    THyperlinkEntry l = Link("x", "", 1);
    l.SubAddress = "mark";
    l.TargetPage = k.targetPage;
    p.c.Links = {l};
    EXPECT_EQ(LinkTarget(p.c, 0), k.href) << k.targetPage << "/" << k.every;
  }
}

TDriverTextEntry Driver(const std::string &text, int32_t width, int32_t flags,
                        const std::string &face) {
  TDriverTextEntry e;
  e.Text = text;
  e.Width = width;
  e.Flags = flags;
  e.FaceName = face;
  return e;
}

TEST(MergeDriverText, RunTakesTheDriversText) {
  Page p;
  p.c.ScaleX = 0.5f;
  p.c.Out.Runs = {MakeRun(100, 150, 20, 32, "abcde")};
  p.c.DriverRuns = {Driver("XYZ", 30, 0, "First"), Driver("1234", 50, 4 | 8, "Second")};
  // Driver texts "XYZ" and "1234" make seven characters, and the five-character run takes the last
  // five, "Z1234". Its right edge becomes 100 + 30 × 0.5 + 50 × 0.5 = 140. The face comes from the
  // second entry, whose flags 4 | 8 go with character set 2 and pitch-and-family 0x10.
  MergeDriverText(p.c);
  EXPECT_EQ(p.c.Out.Runs[0].Text, "Z1234"); // the last 5 of the 7 characters
  EXPECT_EQ(p.c.Out.Runs[0].Face, "Second");
  EXPECT_EQ(p.c.Out.Runs[0].Right, 100 + 15 + 25);
  EXPECT_EQ(p.c.Out.Runs[0].CharSet, 2);
  EXPECT_EQ(p.c.Out.Runs[0].PitchAndFamily, 0x10);
  EXPECT_TRUE(p.c.DriverRuns[1].Used);
}

TEST(MergeDriverText, RunKeepsItsTextWhenEntriesRunOut) {
  Page p;
  p.c.Out.Runs = {MakeRun(0, 10, 20, 32, "abcdef")};
  p.c.DriverRuns = {Driver("ab", 10, 0, "F")};
  // Two characters cannot fill a six-character run, so the run keeps its text and face, though the
  // entry is still marked used.
  MergeDriverText(p.c);
  EXPECT_EQ(p.c.Out.Runs[0].Text, "abcdef");
  EXPECT_EQ(p.c.Out.Runs[0].Face, "Arial");
  EXPECT_TRUE(p.c.DriverRuns[0].Used);
}

} // namespace
