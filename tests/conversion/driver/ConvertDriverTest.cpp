/*
 * Drives whole conversions through DriverFixture::Run and checks three things: the files written
 * under the document folder, the requests the scripted renderer received, and the event strings
 * the recording sink collected. Each test builds a spooled job with MakeJob, then adjusts options,
 * script pages or server settings, then runs one TConvertThread to its end. The tests cover file
 * naming, navigation links, contents entries from page headings or heading records, event order,
 * and cancellation at a chosen check. They also cover how errors from the sink, the server or the
 * file system stop a run before its completion event.
 */
#include "DriverFixture.h"

namespace {
// Sink events are recorded as the dispatch id followed by their arguments. This is the id-5 event
// with no arguments, which these tests expect last in every run that no error ends.
const std::string Complete = "5";
// The id-3 event with no arguments. TRecordingSink counts these to decide when to set the server's
// Cancelled flag.
const std::string Check = "3";
// Builds an id-6 event with one string argument, quoted the way TRecordingSink::Invoke formats
// BSTR arguments: Status("x") gives "6 'x'".
std::string Status(const std::string &s) {
  return "6 '" + s + "'";
}
} // namespace

// With default options, two printed pages give a frameset, a contents page and one numbered web
// page per printed page. The product's Images folder is copied into Report_Files under lower-case
// names, with Home.gif left out.
TEST_F(DriverFixture, DefaultsWriteFramesetContentsAndNumberedPages) {
  MakeJob(2);
  EXPECT_EQ(Run(), 0);
  for (const char *f : {"index.htm", "contents.htm", "index1.htm", "index2.htm"})
    EXPECT_TRUE(Exists(f)) << f;
  EXPECT_FALSE(Exists("index3.htm"));
  std::vector<std::string> pictures;
  // Directory iteration order is unspecified, so the names are sorted before comparing.
  for (auto &e : std::filesystem::directory_iterator(DocHost() + "/Report_Files"))
    pictures.push_back(e.path().filename().string());
  std::sort(pictures.begin(), pictures.end());
  EXPECT_EQ(pictures, (std::vector<std::string>{"back.gif", "contents.gif", "end.gif",
                                                "forward.gif", "navbar.gif", "navbarend.gif",
                                                "smalllogo.gif", "start.gif", "top.gif"}));
  // SetUp writes each source image with its own name as content, so this shows start.gif is a copy
  // of Images/Start.gif.
  EXPECT_EQ(Read("Report_Files/start.gif"), "Start.gif");
  // The frameset names the first numbered page; the contents list one entry each.
  EXPECT_NE(Read("index.htm").find("<frame name=\"main\" src=\"index1.htm\">"), std::string::npos);
  std::vector<std::string> contents = ReadLines("contents.htm");
  // The last four lines are the closing tail checked below, so the two entries sit at size-6 and
  // size-5.
  EXPECT_EQ(contents[contents.size() - 6],
            "<nobr><a href=\"index1.htm\" target=\"main\">Page 1</a></nobr><br>");
  EXPECT_EQ(contents[contents.size() - 5],
            "<nobr><a href=\"index2.htm\" target=\"main\">Page 2</a></nobr><br>");
  std::vector<std::string> tail(contents.end() - 4, contents.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"</font>", "", "</body>", "</html>"}));
  // Crop pass: the renderer sees the union of the pages' bounds and a fresh page file.
  ASSERT_EQ(script.calls.size(), 2u);
  // FakeCropPass reports the same rect, right edge 300, for every page, so the union of the two
  // pages keeps that edge.
  EXPECT_EQ(script.calls[0].crop.right, 300);
  EXPECT_TRUE(script.calls[0].pageFileExists);
  // The document folder reaches the renderer in Windows form with a trailing backslash.
  EXPECT_EQ(script.calls[0].docFolderPath, ql::ToWindowsPath(DocHost()) + "\\");
  // Page files are removed after rendering.
  for (auto &e : std::filesystem::directory_iterator(root + "/Spool"))
    EXPECT_NE(e.path().extension(), ".pag");
}

// With every decoration off, the single web page is fixed line for line. The renderer's body and
// style lines sit between fixed head and table lines. The table width 600 is TFakePage's default
// width.
TEST_F(DriverFixture, WebPageLineForLine) {
  MakeJob(1);
  options.AddFrames = 0;
  options.BuildTableOfContents = 0;
  options.CropPages = 0;
  options.AddLogo = 0;
  options.AddNavBarBottom = 0;
  options.AddPageNumbers = 0;
  options.AddNavBarTop = 0;
  EXPECT_EQ(Run(), 0);
  std::vector<std::string> page = ReadLines("index.htm");
  std::vector<std::string> expect = {
      "<!doctype HTML public \"-//W3C//DTD HTML 4.0 Transitional//EN\">",
      "<!-- " + GetAppName() + " 3.0: Anything to HTML -->",
      "<!-- " + GetWebSite() + " -->",
      "",
      "<html>",
      "<head>",
      "<title>Report - page 1 of 1</title>",
      "<meta http-equiv=content-type content=text/html;charset=iso-8859-1>",
      "<meta name=\"Generator\" content=\"" + GetAppName() + "\">",
      "",
      "<STYLE TYPE=\"text/css\">",
      "<!--",
      " .ts1p0{}",
      "-->",
      "</STYLE>",
      "",
      "</head>",
      "<body bgcolor=\"#ffffff\" text=\"#000000\" link=\"#0000FF\" Vlink=\"#660099\">",
      "",
      "<table width=\"600\" STYLE=\"position: relative; left: auto; top: auto;\"><tr><td>",
      "<nobr>",
      "<p>page 1</p>",
      "",
      "</td></tr></table>",
      "",
      "</body>",
      "</html>"};
  EXPECT_EQ(page, expect);
  // With cropping off, the page is requested at top 0 with a crop left edge of 0.
  EXPECT_EQ(script.calls[0].top, 0);
  EXPECT_EQ(script.calls[0].crop.left, 0);
  // Checked on the raw text because ReadLines drops the final CRLF. The file must end with one.
  EXPECT_TRUE(Read("index.htm").size() > 2 &&
              Read("index.htm").substr(Read("index.htm").size() - 2) == "\r\n");
}

// Without frames or contents, the first web page takes the bare name index.htm and the rest are
// numbered from 2, so index1.htm is never written.
TEST_F(DriverFixture, FileNamesAndLinksWithoutFramesOrContents) {
  MakeJob(3);
  options.AddFrames = 0;
  options.BuildTableOfContents = 0;
  EXPECT_EQ(Run(), 0);
  for (const char *f : {"index.htm", "index2.htm", "index3.htm"})
    EXPECT_TRUE(Exists(f)) << f;
  EXPECT_FALSE(Exists("index1.htm"));
  EXPECT_FALSE(Exists("contents.htm"));
  // The 18-wide start link and the 14-wide back link from page 2 both lead to index.htm.
  std::vector<std::string> p2 = ReadLines("index2.htm");
  // Previous of web page 2 is the first page, named without a number.
  EXPECT_NE(LineStarting(p2, "    <td width=\"18\"><a href=\"./index.htm\">"), "");
  EXPECT_NE(
      LineStarting(
          p2, "    <td width=\"14\"><a href=\"./index.htm\"><img src=\"./Report_Files/back.gif\""),
      "");
  EXPECT_NE(
      LineStarting(
          p2,
          "    <td width=\"14\"><a href=\"./index3.htm\"><img src=\"./Report_Files/forward.gif\""),
      "");
  EXPECT_NE(
      LineStarting(
          p2, "    <td width=\"18\"><a href=\"./index3.htm\"><img src=\"./Report_Files/end.gif\""),
      "");
  // The page-number cell also links page 1 under its bare name.
  EXPECT_NE(LineStarting(p2, "    <td width=\"30\">&nbsp;</td><td align=\"left\" width=\"60\"><a "
                             "href=\"./index.htm\">1</a> "),
            "");
  // On the last page, back is linked but forward is a plain image with no anchor.
  std::vector<std::string> p3 = ReadLines("index3.htm");
  EXPECT_NE(
      LineStarting(
          p3, "    <td width=\"14\"><a href=\"./index2.htm\"><img src=\"./Report_Files/back.gif\""),
      "");
  EXPECT_NE(LineStarting(p3, "    <td width=\"14\"><img src=\"./Report_Files/forward.gif\" "
                             "width=\"14\" height=\"14\" alt=\"Next page\"></td>"),
            "");
}

// With one web page, start and end are plain images and no 14-wide anchor exists, so neither back
// nor forward links anywhere.
TEST_F(DriverFixture, OneWebPageHasNoLinks) {
  MakeJob(1);
  options.AddFrames = 0;
  options.BuildTableOfContents = 0;
  Run();
  std::vector<std::string> p = ReadLines("index.htm");
  EXPECT_NE(LineStarting(p, "    <td width=\"18\"><img src=\"./Report_Files/start.gif\" "
                            "width=\"18\" height=\"14\" alt=\"Start\"></td>"),
            "");
  EXPECT_NE(LineStarting(p, "    <td width=\"18\"><img src=\"./Report_Files/end.gif\""), "");
  EXPECT_EQ(LineStarting(p, "    <td width=\"14\"><a href=\"./"), "");
}

// NewWebPageEvery 2 groups five printed pages into web pages of 2, 2 and 1. Each web page begins
// with a progress event carrying its first printed page and the total, then one check. Each
// printed page adds a check and a status. A single completion event ends the run.
TEST_F(DriverFixture, GroupsOfPrintedPagesAndEventOrder) {
  MakeJob(5);
  options.NewWebPageEvery = 2;
  options.CropPages = 0;
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(Read("index1.htm").find("<title>Report - page 1 of 3</title>"), std::string::npos);
  EXPECT_NE(Read("index3.htm").find("<title>Report - page 3 of 3</title>"), std::string::npos);
  EXPECT_NE(Read("index2.htm").find("<p>page 3</p>\r\n<p>page 4</p>"), std::string::npos);
  // The folder argument is the output folder joined to the document name, with no trailing
  // separator.
  std::string folder = ShortTextToString(options.OutputFolder) + "Report";
  std::string progress = "7 'Report' '" + folder + "' ";
  std::vector<std::string> expect = {Status("Converting Report..."),
                                     progress + "1 5",
                                     Check,
                                     Check,
                                     Status("Converting Report, Page 1"),
                                     Check,
                                     Status("Converting Report, Page 2"),
                                     progress + "3 5",
                                     Check,
                                     Check,
                                     Status("Converting Report, Page 3"),
                                     Check,
                                     Status("Converting Report, Page 4"),
                                     progress + "5 5",
                                     Check,
                                     Check,
                                     Status("Converting Report, Page 5"),
                                     Complete};
  EXPECT_EQ(sink.events, expect);
}

// Pages 1 and 2 share web page 1. The second request's top, 670, is the first top 50 plus page 1's
// height 600 plus twice the border 10. The bottom bar's 1390 is 670 + 700 + 20, and the end cap's
// left 720 is width 700 + 20.
TEST_F(DriverFixture, TopOffsetsAndWidestPage) {
  MakeJob(3);
  options.NewWebPageEvery = 2;
  options.AddBorder = 1;
  options.CropPages = 0;
  script.pages[1] = {500, 600, 0, ""};
  script.pages[2] = {700, 700, 0, ""};
  script.pages[3] = {300, 100, 0, ""};
  Run();
  ASSERT_EQ(script.calls.size(), 3u);
  EXPECT_EQ(script.calls[0].top, 50);
  EXPECT_EQ(script.calls[1].top, 670);
  EXPECT_EQ(script.calls[0].border, 10);
  std::vector<std::string> p1 = ReadLines("index1.htm");
  EXPECT_NE(LineStarting(p1, " .styleNavBarBot{position:absolute;left:0px;top:1390px}"), "");
  EXPECT_NE(LineStarting(p1, " .nbe{position:absolute;left:720px;top:0px}"), "");
  // The widest page so far carries over to later web pages.
  std::vector<std::string> p2 = ReadLines("index2.htm");
  // Page 3 is only 300 wide, yet web page 2 keeps the 700 reached on web page 1.
  EXPECT_NE(LineStarting(p2, "<table width=\"700\" STYLE"), "");
}

// Cancelling at the start of web page 3 leaves it unwritten. The frameset and contents are still
// written, the completion event is still sent, and Run returns 0.
TEST_F(DriverFixture, CancelAtTheStartOfAWebPage) {
  MakeJob(4);
  options.CropPages = 0;
  sink.cancelAtCheck = 5; // web page 1: 2 checks, web page 2: 2, then web page 3's first
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Exists("index1.htm"));
  EXPECT_TRUE(Exists("index2.htm"));
  EXPECT_FALSE(Exists("index3.htm"));
  EXPECT_TRUE(Exists("index.htm"));
  EXPECT_TRUE(Exists("contents.htm"));
  EXPECT_EQ(sink.events.back(), Complete);
  EXPECT_EQ(server->Cancelled, 1) << "the engine never resets it";
}

// All three printed pages share one web page. The third check comes before printed page 2, so the
// web page is saved with page 1 only and page 2 is never rendered.
TEST_F(DriverFixture, CancelBeforeALaterPrintedPageKeepsThePagesSoFar) {
  MakeJob(3);
  options.NewWebPageEvery = 3;
  options.CropPages = 0;
  sink.cancelAtCheck = 3; // start, page 1, then before page 2
  Run();
  std::string page = Read("index1.htm");
  EXPECT_NE(page.find("<p>page 1</p>"), std::string::npos);
  EXPECT_EQ(page.find("<p>page 2</p>"), std::string::npos);
  EXPECT_EQ(script.calls.size(), 1u);
}

// The first check comes before any web page. With frames off, index.htm is still written as the
// contents page, with navigation but no entries.
TEST_F(DriverFixture, CancelBeforeTheFirstWebPage) {
  MakeJob(2);
  options.AddFrames = 0;
  sink.cancelAtCheck = 1;
  Run();
  EXPECT_FALSE(Exists("index1.htm"));
  std::vector<std::string> index = ReadLines("index.htm");
  // Next leads to the first page, which does not exist; there is no last link.
  EXPECT_NE(
      LineStarting(
          index,
          "    <td width=\"14\"><a href=\"./index1.htm\"><img src=\"./Report_Files/forward.gif\""),
      "");
  EXPECT_NE(LineStarting(index, "    <td width=\"18\"><img src=\"./Report_Files/end.gif\""), "");
  EXPECT_EQ(LineStarting(index, "<nobr><a"), "");
}

// Cancelled before any web page, the frameset gets an empty title and contents.htm keeps only its
// fixed lines.
TEST_F(DriverFixture, CancelledFramesetHasAnEmptyTitle) {
  MakeJob(2);
  sink.cancelAtCheck = 1;
  Run();
  EXPECT_NE(Read("index.htm").find("<title></title>"), std::string::npos);
  EXPECT_EQ(ReadLines("contents.htm").size(), 24u) << "head, style block and the end lines only";
}

// The registered procedure answers false on its first call and true on its second. The second
// check is the one before printed page 1, so web page 1 is saved empty.
TEST_F(DriverFixture, CheckCancelledProcedureDecides) {
  MakeJob(2);
  options.CropPages = 0;
  // A captureless lambda can read a static local. It is reset here because a static keeps its
  // value across runs of the test.
  static int calls = 0;
  calls = 0;
  options.OnCheckCancelled = RegisterCheckCancelledProc([] { return ++calls >= 2; });
  server->Cancelled = 1; // overridden by the procedure's answer
  Run();
  // Released only after Run, since the procedure is called during Execute.
  ReleaseConversionProc(options.OnCheckCancelled);
  EXPECT_TRUE(Exists("index1.htm"));
  EXPECT_EQ(Read("index1.htm").find("<p>page 1</p>"), std::string::npos)
      << "cancelled before its first printed page, saved without it";
  EXPECT_FALSE(Exists("index2.htm"));
}

// Contents mode 2 with frames off makes index.htm the contents page itself, with a top bar and
// entries without a target frame. Every width here, 640, comes from page 1's scripted width.
TEST_F(DriverFixture, IndexPageLineForLine) {
  MakeJob(2);
  options.AddFrames = 0;
  options.BuildTableOfContents = 2;
  options.AddLogo = 0;
  options.AddNavBarBottom = 0;
  options.AddPageNumbers = 0;
  options.CropPages = 0;
  script.pages[1] = {640, 800, 0, "ignored in mode 2"};
  Run();
  std::vector<std::string> index = ReadLines("index.htm");
  std::string F = "./Report_Files/";
  std::vector<std::string> expect = {
      "<!doctype HTML public \"-//W3C//DTD HTML 4.0 Transitional//EN\">",
      "<html>",
      "<head>",
      "<title>Contents</title>",
      "<meta http-equiv=content-type content=text/html;charset=iso-8859-1>",
      "<meta name=\"Generator\" content=\"" + GetAppName() + "\">",
      "<STYLE TYPE=\"text/css\">",
      "<!--",
      " /* Navigation Styles */",
      " .styleNavBarTop{position:absolute;left:0px;top:2px}",
      " .nb{position:absolute;left:0px;top:0px}",
      " .nbe{position:absolute;left:640px;top:0px}",
      "-->",
      "</STYLE>",
      "</head>",
      "<body bgcolor=\"#ffffff\" text=\"#000000\" link=\"#0000FF\" Vlink=\"#660099\">",
      "",
      "<table width=\"640\" STYLE=\"position: relative; left: auto; top: auto;\"><tr><td>",
      "<div class=nb><img src=\"" + F +
          "navbar.gif\" width=\"640\" height=\"37\" alt=\"Navigation bar\"></div>",
      "<div class=nbe><img src=\"" + F +
          "navbarend.gif\" width=\"12\" height=\"37\" alt=\"\"></div>",
      "<div class=styleNavBarTop>",
      "<table width=\"638\" height=\"32\" border=\"0\" cellspacing=\"0\">",
      "  <tr align=\"left\">",
      "    <td width=\"20\">&nbsp;</td>",
      "    <td width=\"18\"><img src=\"" + F +
          "start.gif\" width=\"18\" height=\"14\" alt=\"Start\"></td>",
      "    <td width=\"14\"><img src=\"" + F +
          "back.gif\" width=\"14\" height=\"14\" alt=\"Previous page\"></td>",
      "    <td width=\"80\" align=\"center\">&nbsp;Contents&nbsp;</td>",
      "    <td width=\"14\"><a href=\"./index1.htm\"><img src=\"" + F +
          "forward.gif\" width=\"14\" height=\"14\" border=\"0\" alt=\"Next page\"></a></td>",
      "    <td width=\"18\"><a href=\"./index2.htm\"><img src=\"" + F +
          "end.gif\" width=\"18\" height=\"14\" border=\"0\" alt=\"End\"></a></td>",
      "    <td width=\"60\" align=\"right\"><a href=\"./index.htm\"><img src=\"" + F +
          "contents.gif\" border=\"0\" alt=\"Contents\"></a></td>",
      "    <td width=\"416\">&nbsp;</td>",
      "  </tr>",
      "</table>",
      "<p>",
      "</div>",
      "<nobr>",
      "<font face=\"arial,sans-serif\" size=\"-1\"><BR><BR><BR>",
      "<nobr><a href=\"index1.htm\">Page 1</a></nobr><br>",
      "<nobr><a href=\"index2.htm\">Page 2</a></nobr><br>",
      "</font>",
      "",
      "</body>",
      "</html>"};
  EXPECT_EQ(index, expect);
}

TEST_F(DriverFixture, HeadingRecordsGiveEscapedEntries) {
  // Page 3's group holds, in the order of its walk, a heading record that
  // names another page and one stored 4 bytes shorter than a heading
  // record; neither gives an entry.
  const std::string job =
      MakeJob(4, {Heading(1, "^Intro & <b>", 1), Heading(1, "Sub", 2), Heading(2, "^", 1),
                  Heading(2, "\x01\x02", 1), Heading(3, "Short", 1), Heading(3, "Wrong page", 1, 2),
                  Heading(4, std::string(255, 'x'), 2)});
  SetStoredRecordLength(job, "Short", int32_t(sizeof(THeadingRecord)) - 4);
  // Two printed pages per web page put pages 1–2 on index1.htm and 3–4 on index2.htm. The level-2
  // records become bold entries numbered with their printed page, 1 and 4. The level-1 record
  // starting with "^" becomes an indented entry with the caret dropped and its text HTML-escaped.
  // The bare "^" and the two control bytes give no entry, and the 255-character text is kept
  // whole.
  options.NewWebPageEvery = 2;
  options.CropPages = 0;
  server->WordHeadingLevel = 2;
  script.pages[1].heading = "automatic"; // not used when the job has heading records
  Run();
  std::vector<std::string> c = ReadLines("contents.htm");
  std::vector<std::string> entries;
  for (const std::string &l : c)
    if (l.find("<a href") != std::string::npos)
      entries.push_back(l);
  std::vector<std::string> expect = {
      "<nobr> &nbsp;&nbsp; <a href=\"index1.htm\" target=\"main\">Intro &amp; "
      "&lt;b&gt;</a></nobr><br>",
      "<p><nobr><a href=\"index1.htm\" target=\"main\"><B>1 - Sub</B></a></nobr><br>",
      "<p><nobr><a href=\"index2.htm\" target=\"main\"><B>4 - " + std::string(255, 'x') +
          "</B></a></nobr><br>"};
  EXPECT_EQ(entries, expect);
  // The renderer is told that contents come from the job's records.
  EXPECT_TRUE(script.calls[0].tocFromSpool);
}

// Mode 3 with prefix "#": page 1's first non-empty line becomes a bold numbered entry and its next
// line an indented one. Page 2 yields only its second line.
TEST_F(DriverFixture, PrefixHeadingsInModeThree) {
  MakeJob(2);
  options.BuildTableOfContents = 3;
  options.CropPages = 0;
  server->PrefixCharacters = "#";
  script.pages[1].heading = "\r\n\r\nChapter\r\nItem";
  script.pages[2].heading = "first\r\nsecond";
  Run();
  std::vector<std::string> c = ReadLines("contents.htm");
  std::vector<std::string> entries;
  for (const std::string &l : c)
    if (l.find("<a href") != std::string::npos)
      entries.push_back(l);
  EXPECT_EQ(
      entries,
      (std::vector<std::string>{
          "<p><nobr><a href=\"index1.htm\" target=\"main\"><B>1 - Chapter</B></a></nobr><br>",
          "<nobr> &nbsp;&nbsp; <a href=\"index1.htm\" target=\"main\">Item</a></nobr><br>",
          "<nobr> &nbsp;&nbsp; <a href=\"index2.htm\" target=\"main\">second</a></nobr><br>"}));
}

// With no prefix characters set, mode 3 uses the page's heading as an automatic entry.
TEST_F(DriverFixture, ModeThreeWithoutPrefixFallsBackToAutomatic) {
  MakeJob(1);
  options.BuildTableOfContents = 3;
  options.CropPages = 0;
  script.pages[1].heading = "Found";
  Run();
  EXPECT_NE(Read("contents.htm").find(">Found</a>"), std::string::npos);
}

// PageCount 0 overrides the job's two pages. No web page is written, but the frameset and contents
// still are.
TEST_F(DriverFixture, ZeroPagesStillWritesFrameAndContents) {
  MakeJob(2);
  options.PageCount = 0;
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Exists("index.htm"));
  EXPECT_TRUE(Exists("contents.htm"));
  EXPECT_FALSE(Exists("index1.htm"));
}

// The third request has no page file, so FakeRenderPage answers PageFileMissing. The run still
// writes index3.htm and returns 502.
TEST_F(DriverFixture, PagesBeyondTheJobGive502) {
  MakeJob(2);
  options.PageCount = 3;
  options.CropPages = 0;
  EXPECT_EQ(Run(), 502);
  EXPECT_TRUE(Exists("index3.htm"));
}

// A job file that does not exist still gets the images copied and the completion event sent. No
// page is written and Run returns 0.
TEST_F(DriverFixture, MissingJobFileCompletesWithZero) {
  MakeJob(1);
  SetShortText(options.PrintedJobName, GetSpoolFolder() + "none.spl");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(sink.events, std::vector<std::string>{Complete});
  EXPECT_TRUE(std::filesystem::exists(DocHost() + "/Report_Files/start.gif"));
  EXPECT_FALSE(Exists("index.htm"));
}

// A null sink sends no events but still converts.
TEST_F(DriverFixture, NoSinkNoEvents) {
  MakeJob(1);
  EXPECT_EQ(Run(false), 0);
  EXPECT_TRUE(Exists("index1.htm"));
}

// NewWebPageEvery 0 behaves as 1, so two printed pages give two web pages.
TEST_F(DriverFixture, WebPageEveryBelowOneCountsAsOne) {
  MakeJob(2);
  options.NewWebPageEvery = 0;
  options.CropPages = 0;
  Run();
  EXPECT_TRUE(Exists("index2.htm"));
}

// Every value from 1 up converts each printed page once, the largest ones
// ("everything on one web page") included, with contents from heading
// records as well as from page entries.
TEST_F(DriverFixture, EveryWebPageSizeConvertsTheJobOnce) {
  // webPages is 3 divided by every, rounded up. The two largest values check that grouping still
  // ends after page 3.
  struct Case {
    int32_t every;
    int webPages;
  } cases[] = {{1, 3}, {2, 2}, {3, 1}, {4, 1}, {INT32_MAX - 1, 1}, {INT32_MAX, 1}};
  for (const Case &k : cases) {
    for (bool headings : {false, true}) {
      // Render calls and output files are cleared so each case starts clean. The options carry
      // over, but every field this loop changes is set again each time.
      script.calls.clear();
      std::filesystem::remove_all(DocHost());
      if (headings)
        MakeJob(3, {Heading(1, "One", 1), Heading(3, "Three", 1)});
      else
        MakeJob(3);
      options.NewWebPageEvery = k.every;
      options.CropPages = 0;
      const std::string what = std::to_string(k.every) + (headings ? " with headings" : "");
      // This also catches the exception FakeRenderPage throws after 1000 calls, should the page
      // loop not end.
      ASSERT_NO_THROW(Run()) << what;
      std::vector<int32_t> pages;
      for (const TRenderCall &c : script.calls)
        pages.push_back(c.page);
      // Each printed page is rendered exactly once, in order.
      EXPECT_EQ(pages, (std::vector<int32_t>{1, 2, 3})) << what;
      EXPECT_TRUE(Exists("index" + std::to_string(k.webPages) + ".htm")) << what;
      EXPECT_FALSE(Exists("index" + std::to_string(k.webPages + 1) + ".htm")) << what;
      EXPECT_NE(Read("index1.htm").find(" - page 1 of " + std::to_string(k.webPages) + "<"),
                std::string::npos)
          << what;
      const std::string contents = Read("contents.htm");
      if (headings) {
        EXPECT_NE(contents.find(">One<"), std::string::npos) << what;
        EXPECT_NE(contents.find(">Three<"), std::string::npos) << what;
      }
    }
  }
}

// With a flat structure, the images sit beside the pages and links name them directly. The
// extension is appended exactly as given, with no dot added, giving pg1html.
TEST_F(DriverFixture, FlatFolderAndExtensionAsGiven) {
  MakeJob(1);
  options.FlatFolderStructure = 1;
  SetShortText(options.HtmlExtension, "html");
  SetShortText(options.HtmlFilename, "pg");
  Run();
  EXPECT_TRUE(Exists("pg1html"));
  EXPECT_TRUE(Exists("contentshtml"));
  EXPECT_TRUE(Exists("start.gif"));
  EXPECT_FALSE(std::filesystem::exists(DocHost() + "/Report_Files"));
  EXPECT_NE(Read("pg1html").find("<img src=\"./navbar.gif\""), std::string::npos);
}

// The sink fails the second progress event, the one that opens web page 2. The HRESULT and its
// description reach Run's caller as EOleSysError. Nothing is written after index1.htm and no
// completion event is sent.
TEST_F(DriverFixture, FailingSinkEndsAtOnce) {
  MakeJob(3);
  options.CropPages = 0;
  sink.failOn = DISPID_ConversionJobProgress;
  sink.failOnNth = 2;
  try {
    Run();
    FAIL() << "the error must reach the caller";
  } catch (const EOleSysError &e) {
    EXPECT_EQ(e.ErrorCode, E_FAIL);
    EXPECT_EQ(e.Message(), "the sink refused");
  }
  EXPECT_TRUE(Exists("index1.htm"));
  EXPECT_FALSE(Exists("index2.htm"));
  EXPECT_FALSE(Exists("contents.htm"));
  EXPECT_NE(sink.events.back(), Complete);
}

// The previous server is released and the sink repointed, so TearDown releases the failing one.
// Its WordHeadingLevel read fails once web page 1 is saved, and the error ends the run.
TEST_F(DriverFixture, FailingPropertyReadEndsAtOnce) {
  server->Release();
  server = new TFailingServer;
  sink.server = server;
  MakeJob(2, {Heading(1, "One", 1)});
  options.CropPages = 0;
  EXPECT_THROW(Run(), EOleSysError);
  EXPECT_TRUE(Exists("index1.htm"));
  EXPECT_FALSE(Exists("index2.htm"));
  EXPECT_TRUE(std::find(sink.events.begin(), sink.events.end(), Complete) == sink.events.end());
}

TEST_F(DriverFixture, PageFileThatCannotBeWritten) {
  MakeJob(2);
  options.CropPages = 0;
  // A folder named index2.htm makes writing that page fail. The run throws after index1.htm and
  // before contents.htm.
  std::filesystem::create_directories(DocHost() + "/index2.htm"); // a folder in the way
  EXPECT_ANY_THROW(Run());
  EXPECT_TRUE(Exists("index1.htm"));
  EXPECT_FALSE(Exists("contents.htm"));
  EXPECT_NE(sink.events.back(), Complete);
}

// ReadServerSettings replaces the copied page width and prefix strings with the server's values
// and keeps the document name from the options. CopyOptions carries a negative kern percentage
// through unchanged.
TEST_F(DriverFixture, ServerSettingsAreReadThroughTheInterface) {
  MakeJob(1);
  server->PageWidth = 777;
  server->PrefixCharacters = "*";
  server->PrefixSectionCharacters = "**";
  TConvertThread thread(nullptr, server, &FakeRenderPage, &FakeCropPass);
  thread.CopyOptions(options);
  thread.ReadServerSettings();
  EXPECT_EQ(thread.Options.PageWidth, 777);
  EXPECT_EQ(thread.Options.PrefixCharacters, "*");
  EXPECT_EQ(thread.Options.PrefixSectionCharacters, "**");
  EXPECT_EQ(thread.Options.DocumentName, "Report");
  options.KernPercentage = -5;
  thread.CopyOptions(options);
  EXPECT_EQ(thread.Options.KernPercentage, -5);
}
