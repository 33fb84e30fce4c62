/*
 * Checks the HTML that the page templates write by comparing it with exact expected lines.
 * WriteHtmlHead, WriteHtmlBodyTop and WriteHtmlBodyBottom each fill a TStringList. The BodyTop
 * helper builds a TConvertOptions from its flags and passes a fixed page record, so each test
 * changes only the flags it is about. WriteFramesetPage is checked against a real file in a
 * temporary folder, including its result codes and what it leaves on disk.
 */
#include "engine/conversion/HtmlTemplates.h"

#include "common/UGlobal.h"
#include "platform/fs/HostPath.h"
#include "platform/vcl/Classes.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Copies the list into a vector so a whole output can be compared with one EXPECT_EQ and printed
// in full when it fails.
std::vector<std::string> LinesOf(const TStringList &l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.Count(); ++i)
    v.push_back(l[i]);
  return v;
}

// rfind at position 0 is a prefix test, so this returns the first line that begins with start. An
// empty result when nothing matches makes the comparison fail instead of crashing.
std::string Find(const TStringList &l, const std::string &start) {
  for (int i = 0; i < l.Count(); ++i)
    if (l[i].rfind(start, 0) == 0)
      return l[i];
  return {};
}

// The defaults describe page 3 of 12 at 800 pixels, with images under the Doc folder and every bar
// feature off. Each test then sets only the fields it checks.
struct BodyTop {
  int32_t wd = 800, no = 3, count = 12, toc = 0;
  bool navBottom = false, navTop = false, home = false, numbers = false, border = false,
       frames = false;
  std::string folder = "Doc";
  TStringList lines;
  // Writes into the member list and returns it, so Find and LinesOf can be applied straight to the
  // result.
  TStringList &Write() {
    TConvertOptions o;
    o.HtmlFilename = "index";
    o.HtmlExtension = ".htm";
    o.AddNavBarBottom = navBottom;
    o.AddNavBarTop = navTop;
    o.AddHomeLink = home;
    o.AddPageNumbers = numbers;
    o.AddBorder = border;
    // Holds an ampersand and double quotes so the tests can see them written as &amp; and &quot;
    // inside the href attribute.
    o.HomeURL = "http://h/?a=1&b=\"2\"";
    o.AddFrames = frames;
    o.BuildTableOfContents = toc;
    // The page record is, in order: width, then the first, previous, next and last page addresses,
    // then the image folder, page number and page count. The four addresses are pages 1, 2, 4 and
    // 12, which surround page 3 of 12.
    WriteHtmlBodyTop(
        &lines, o,
        {wd, "./index1.htm", "./index2.htm", "./index4.htm", "./index12.htm", folder, no, count});
    return lines;
  }
};

} // namespace

TEST(PageTemplates, HeadLines) {
  TempMachine machine;
  TStringList l;
  WriteHtmlHead(&l, "Doc - page 1 of 2");
  // The expected comment lines are built from GetAppName and GetWebSite rather than fixed text, so
  // the test holds whatever those return.
  std::string app = GetAppName();
  std::vector<std::string> expect = {
      "<!doctype HTML public \"-//W3C//DTD HTML 4.0 Transitional//EN\">",
      "<!-- " + app + " 3.0: Anything to HTML -->",
      "<!-- " + GetWebSite() + " -->",
      "",
      "<html>",
      "<head>",
      "<title>Doc - page 1 of 2</title>",
      "<meta http-equiv=content-type content=text/html;charset=iso-8859-1>",
      "<meta name=\"Generator\" content=\"" + app + "\">",
      ""};
  // The head ends with an empty line and leaves head open. The first line from WriteHtmlBodyTop is
  // the one that closes it.
  EXPECT_EQ(LinesOf(l), expect);
}

TEST(PageTemplates, SettingsAreEscapedForTheirPlace) {
  // Every pair of hyphens is split by a space and > becomes &gt;. For "---" both overlapping pairs
  // are split, which gives "- - -".
  EXPECT_EQ(EscapeHtmlComment("a--b->c"), "a- -b-&gt;c");
  EXPECT_EQ(EscapeHtmlComment("---"), "- - -");
  BodyTop t;
  t.home = true;
  // Image paths are ./ followed by the folder with _Files appended, so the folder "Doc" gives
  // ./Doc_Files/home.gif.
  EXPECT_EQ(Find(t.Write(), "    <td width=\"50\""),
            "    <td width=\"50\" align=\"right\"><a href=\"http://h/?a=1&amp;b=&quot;2&quot;\">"
            "<img src=\"./Doc_Files/home.gif\" border=\"0\" alt=\"Home\"></a></td>");
}

TEST(PageTemplates, FullTopBarLineForLine) {
  BodyTop t;
  t.navTop = t.home = t.numbers = t.navBottom = true;
  t.toc = 1;
  // The outer table and the navbar image take the full width of 800, while the inner table is 2
  // less at 798. The cell widths 20+18+14+80+14+18+50+60+30+210+286 add up to 800. For page 3 of
  // 12 the page list shows the eight pages 1 to 8.
  std::vector<std::string> expect = {
      "</head>",
      "<body bgcolor=\"#ffffff\" text=\"#000000\" link=\"#0000FF\" Vlink=\"#660099\">",
      "",
      "<table width=\"800\" STYLE=\"position: relative; left: auto; top: auto;\"><tr><td>",
      "<a id=\"top\"></a>",
      "<div class=nb><img src=\"./Doc_Files/navbar.gif\" width=\"800\" height=\"37\" "
      "alt=\"Navigation bar\"></div>",
      "<div class=nbe><img src=\"./Doc_Files/navbarend.gif\" width=\"12\" height=\"37\" "
      "alt=\"\"></div>",
      "<div class=styleNavBarTop>",
      "<table width=\"798\" height=\"32\" border=\"0\" cellspacing=\"0\">",
      "  <tr align=\"left\">",
      "    <td width=\"20\">&nbsp;</td>",
      "    <td width=\"18\"><a href=\"./index1.htm\"><img src=\"./Doc_Files/start.gif\" "
      "width=\"18\" height=\"14\" border=\"0\" alt=\"Start\"></a></td>",
      "    <td width=\"14\"><a href=\"./index2.htm\"><img src=\"./Doc_Files/back.gif\" "
      "width=\"14\" height=\"14\" border=\"0\" alt=\"Previous page\"></a></td>",
      "    <td width=\"80\" align=\"center\">&nbsp;3 of 12&nbsp;</td>",
      "    <td width=\"14\"><a href=\"./index4.htm\"><img src=\"./Doc_Files/forward.gif\" "
      "width=\"14\" height=\"14\" border=\"0\" alt=\"Next page\"></a></td>",
      "    <td width=\"18\"><a href=\"./index12.htm\"><img src=\"./Doc_Files/end.gif\" "
      "width=\"18\" height=\"14\" border=\"0\" alt=\"End\"></a></td>",
      "    <td width=\"50\" align=\"right\"><a href=\"http://h/?a=1&amp;b=&quot;2&quot;\"><img "
      "src=\"./Doc_Files/home.gif\" border=\"0\" alt=\"Home\"></a></td>",
      "    <td width=\"60\" align=\"right\"><a href=\"./index.htm\"><img "
      "src=\"./Doc_Files/contents.gif\" border=\"0\" alt=\"Contents\"></a></td>",
      "    <td width=\"30\">&nbsp;</td><td align=\"left\" width=\"210\"><a "
      "href=\"./index1.htm\">1</a> <a href=\"./index2.htm\">2</a> <a href=\"./index3.htm\">3</a> "
      "<a href=\"./index4.htm\">4</a> <a href=\"./index5.htm\">5</a> <a "
      "href=\"./index6.htm\">6</a> <a href=\"./index7.htm\">7</a> <a "
      "href=\"./index8.htm\">8</a> </td>",
      "    <td width=\"286\">&nbsp;</td>",
      "  </tr>",
      "</table>",
      "<p>",
      "</div>",
      "<nobr>"};
  EXPECT_EQ(LinesOf(t.Write()), expect);
}

TEST(PageTemplates, PageNumberCells) {
  // Each case gives the page, the count, the frames and contents settings, and the expected width
  // and first link of the page-number cell. Page 10 of 12 starts its list at page 5, so eight
  // pages end at 12. A single page gives width 0. Page 1 links to the bare index.htm only when
  // neither frames nor a table of contents is on.
  struct Case {
    int32_t no, count;
    bool frames;
    int32_t toc;
    std::string width, firstLink;
  } cases[] = {
      {3, 12, false, 0, "210", "./index.htm"}, {10, 12, false, 0, "210", "./index5.htm"},
      {1, 1, false, 0, "0", "./index.htm"},    {1, 1, true, 0, "0", "./index1.htm"},
      {1, 1, false, 2, "0", "./index1.htm"},
  };
  for (const Case &c : cases) {
    BodyTop t;
    t.numbers = true;
    t.no = c.no;
    t.count = c.count;
    t.frames = c.frames;
    t.toc = c.toc;
    // The page-number cell sits on the same line as the 30-pixel spacer, so it is found through
    // that spacer.
    std::string cell = Find(t.Write(), "    <td width=\"30\">");
    EXPECT_NE(cell.find("width=\"" + c.width + "\"><a href=\"" + c.firstLink + "\">"),
              std::string::npos)
        << cell;
  }
}

// With only the home link on, the bar is a plain 20-pixel-high table without the navbar images.
// The page-count cell still appears, and the empty folder makes image paths plain ./.
TEST(PageTemplates, OnlyHomeLinkUsesThePlainTable) {
  BodyTop t;
  t.home = true;
  t.folder = "";
  std::vector<std::string> lines = LinesOf(t.Write());
  // The filler cell takes the remaining width: 800 - 20 - 80 - 50 = 650.
  std::vector<std::string> expect = {
      "<div class=styleNavBarTop>",
      "<table width=\"800\" height=\"20\" border=\"0\">",
      "  <tr align=\"cente\">",
      "    <td width=\"20\">&nbsp;</td>",
      "    <td width=\"80\" align=\"center\">&nbsp;3 of 12&nbsp;</td>",
      "    <td width=\"50\" align=\"right\"><a href=\"http://h/?a=1&amp;b=&quot;2&quot;\"><img "
      "src=\"./home.gif\" border=\"0\" alt=\"Home\"></a></td>",
      "    <td width=\"650\">&nbsp;</td>",
      "  </tr>",
      "</table>",
      "</div>",
      "<nobr>"};
  ASSERT_GE(lines.size(), expect.size());
  // Only the tail is compared. The lines before it are the body and outer-table opening that
  // FullTopBarLineForLine already pins down.
  EXPECT_EQ(std::vector<std::string>(lines.end() - long(expect.size()), lines.end()), expect);
}

// A border changes the body background and adds 20 to the bar: the navbar image becomes 820 and
// the inner table 818 (798 + 20). The outer table stays at 800.
TEST(PageTemplates, BorderWidensTheBarOnly) {
  BodyTop t;
  t.navTop = true;
  t.border = true;
  TStringList &l = t.Write();
  EXPECT_EQ(l[1], "<body bgcolor=\"#aaaaaa\" text=\"#000000\" link=\"#0000FF\" Vlink=\"#660099\">");
  EXPECT_EQ(l[3].substr(0, 19), "<table width=\"800\" ");
  EXPECT_NE(Find(l, "<div class=nb>").find("width=\"820\""), std::string::npos);
  EXPECT_EQ(Find(l, "<table width=\"818\""), "<table width=\"818\" height=\"32\" border=\"0\" "
                                             "cellspacing=\"0\">");
}

TEST(PageTemplates, BodyBottom) {
  TStringList none;
  TConvertOptions neither;
  // With no bar or logo, the bottom only closes the outer table, the body and the document.
  WriteHtmlBodyBottom(&none, neither, {640, "", "", "", "", "Doc", 0, 0});
  EXPECT_EQ(LinesOf(none),
            (std::vector<std::string>{"", "</td></tr></table>", "", "</body>", "</html>"}));
  TStringList both;
  TConvertOptions barAndLogo;
  barAndLogo.AddNavBarBottom = true;
  barAndLogo.AddLogo = true;
  // Only the previous address is given and the folder is empty. So the back cell is a link to
  // ./index1.htm, top links to the #top anchor that the top bar writes, and the forward image has
  // no link.
  WriteHtmlBodyBottom(&both, barAndLogo, {640, "", "./index1.htm", "", "", "", 0, 0});
  std::string logo = LogoLinkAddress;
  std::vector<std::string> expect = {
      "<div class=styleNavBarBot>",
      "<table width=\"640\" border=\"0\" cellspacing=\"2\">",
      "  <tr></tr>",
      "  <tr>",
      "    <td width=\"118\"><a href=\"" + logo +
          "\"><img src=\"./smalllogo.gif\" width=\"118\" height=\"46\" border=\"0\" alt=\"" + logo +
          "\"></a></td>",
      "    <td></td>",
      "    <td width=\"14\"><a href=\"./index1.htm\"><img src=\"./back.gif\" width=\"14\" "
      "height=\"14\" border=\"0\" alt=\"Previous page\"></a></td>",
      "    <td width=\"14\"><a href=\"#top\"><img src=\"./top.gif\" width=\"14\" height=\"14\" "
      "border=\"0\" alt=\"Top\"></a></td>",
      "    <td width=\"14\"><img src=\"./forward.gif\" width=\"14\" height=\"14\" alt=\"Next "
      "page\"></td>",
      "    <td></td>",
      "  </tr>",
      "</table>",
      "</div>",
      "",
      "</td></tr></table>",
      "",
      "</body>",
      "</html>"};
  EXPECT_EQ(LinesOf(both), expect);
}

TEST(PageTemplates, FramesetPage) {
  TempMachine machine;
  std::string host = machine.scratch() + "/frames.htm";
  // The function is given the Windows form of the path, while the existence checks use the host
  // form.
  std::string name = ql::ToWindowsPath(host);
  // With false, nothing is written and the result is still 0.
  EXPECT_EQ(WriteFramesetPage(false, name, "T", "index1.htm", ".htm"), 0);
  EXPECT_FALSE(std::filesystem::exists(host));
  ASSERT_EQ(WriteFramesetPage(true, name, "Doc", "index1.htm", ".htm"), 0);
  std::ifstream in(host, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The file uses CRLF line endings. The contents frame always loads contents.htm, and the main
  // frame loads the given page.
  EXPECT_EQ(text.str(), "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Frameset//EN\" "
                        "\"http://www.w3.org/TR/REC-html40/frameset.dtd\">\r\n"
                        "<html>\r\n<head>\r\n<title>Doc</title>\r\n</head>\r\n\r\n"
                        "<frameset cols=\"180,*\">\r\n"
                        "   <frame name=\"contents\" src=\"contents.htm\" scrolling=\"auto\">\r\n"
                        "   <frame name=\"main\" src=\"index1.htm\">\r\n"
                        "</frameset>\r\n\r\n</html>\r\n");
  std::string missing = ql::ToWindowsPath(machine.scratch() + "/nope/frames.htm");
  // A path inside a folder that does not exist gives 302, and the folder is not created on the
  // way.
  EXPECT_EQ(WriteFramesetPage(true, missing, "Doc", "index1.htm", ".htm"), 302);
  EXPECT_FALSE(std::filesystem::exists(machine.scratch() + "/nope"));
}
