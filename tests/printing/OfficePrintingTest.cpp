/*
 * Drives the Word, Excel and PowerPoint print entry points against a TScriptedOffice script, which
 * records each automation call and can be told to fail or end at chosen members. Each test then
 * checks the printed counter, the failure text, the status texts (gathered both by a plain
 * callback and by a TStatusSink), the script's call log and the spool files that were produced.
 * The fixture opens a print run in SetUp and closes it in TearDown, because the one-file printer
 * only finishes its jobs inside a run. Extensions registered with PrintAsMetafile fall back to
 * that printer, which names its job after the file.
 */
#include "engine/printing/OfficePrinting.h"
#include "engine/jobstore/SpoolDefs.h"
#include "engine/jobstore/SpoolFile.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/printing/ScriptedOffice.h"

namespace {

// A global, because the status callback is a bare function pointer with no context argument; SetUp
// clears it so each test starts empty.
std::vector<std::string> CallbackTexts;
// Collects each status text so Statuses can be compared with what the sink received for the same
// call.
void WINAPI RecordStatus(const char *status) {
  CallbackTexts.push_back(status);
}

// One spool record: its 1-based page, the kind value returned by ReadRecord, and its raw bytes.
struct Record {
  int page, kind;
  Bytes data;
};

struct OfficePrintingTest : PrintingFixture {
  TStatusSink sink;
  // Passed by reference to every print call and never reset by the helpers, so the counts add up
  // across calls in one test; the Excel test sees 1, then 2, then 3.
  std::int16_t printed = 0;
  std::string failed;

  void SetUp() override {
    PrintingFixture::SetUp();
    CallbackTexts.clear();
    StartPrint(); // the one-file printer waits for its jobs inside a run
  }
  void TearDown() override {
    // Stops the run before the base fixture tears down, in the reverse order of SetUp.
    StopPrint();
    PrintingFixture::TearDown();
  }
  // Only extract varies between Word calls; the other flags are the same literals in all three
  // helpers.
  void Word(const std::vector<std::string> &files, bool extract = true) {
    PrintWordFiles(&RecordStatus, nullptr, files, extract, false, false, true, printed, failed,
                   &sink);
  }
  void Excel(const std::vector<std::string> &files) {
    PrintExcelFiles(&RecordStatus, nullptr, files, false, false, true, printed, failed, &sink);
  }
  void PowerPoint(const std::vector<std::string> &files) {
    PrintPowerPointFiles(&RecordStatus, nullptr, files, false, false, true, printed, failed, &sink);
  }
  // Every record of job n in page order.
  std::vector<Record> Records(int n) {
    TSpoolFile job;
    std::vector<Record> out;
    // A missing or unreadable job file yields an empty list, which is what the extraction-off test
    // relies on.
    if (!job.Open(S + std::to_string(n) + ".dat"))
      return out;
    // Pages are numbered from 1 and records from 0, so r.page can be compared directly with the
    // page numbers in the script.
    for (int page = 1; page <= job.PageCount(); ++page)
      for (int i = 0; i < job.RecordCount(page); ++i) {
        Record r{page, 0, {}};
        r.kind = job.ReadRecord(page, i, r.data);
        out.push_back(r);
      }
    return out;
  }
  // Reads a fixed-width text field of size bytes starting at byte offset at in a record.
  static std::string Text(const Bytes &data, size_t at, size_t size) {
    return FieldText(data.data() + at, size);
  }
  std::vector<std::string> Statuses() const { return CallbackTexts; }
  // The document names of the jobs made from the finished spool files.
  std::vector<std::string> JobDocuments() {
    // Finished spool files become jobs only after this scan, so every lookup rescans before
    // listing.
    ScanForPrintedJobs();
    std::vector<std::string> names;
    for (const auto &file : SpoolFilesEnding(".dat")) {
      TSpoolFile job;
      // Files that fail to open are skipped rather than reported.
      if (!job.Open(S + file))
        continue;
      TSpoolHeader header{};
      job.GetHeader(header);
      names.push_back(FieldText(header.DocumentName, sizeof header.DocumentName));
    }
    return names;
  }
  bool HasJob(const std::string &document) {
    const auto names = JobDocuments();
    return std::find(names.begin(), names.end(), document) != names.end();
  }
};

TEST_F(OfficePrintingTest, WordWithoutTheApplicationTakesTheOneFilePrinter) {
  PrintAsMetafile(".doc");
  const std::string file = Metafile("a.doc");
  // The second path does not exist. It is neither counted nor reported as failed, and it adds no
  // status text, so printed stays 1 and the sink holds a single line.
  Word({file, file + ".gone"});
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(failed, "");
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Printing " + file + "..."});
  EXPECT_EQ(Statuses(), sink.texts);
  ScanForPrintedJobs();
  EXPECT_EQ(JobCount(), 1);
}

TEST_F(OfficePrintingTest, AnApplicationWhoseRegistrationIsRemovedCannotStart) {
  TScriptedOffice office;
  {
    // The registry object is scoped so the key is deleted and released before printing begins.
    TRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(registry.DeleteKey("Word.Application"));
  }
  PrintAsMetafile(".doc");
  const std::string file = Metafile("a.doc");
  Word({file});
  EXPECT_EQ(printed, 1);
  // No script call was made at all, yet the file still printed through the one-file printer.
  EXPECT_TRUE(office.script.calls.empty());
  EXPECT_TRUE(HasJob("a.doc"));
  // A direct new-instance connect then shows why: COM reports the class as not registered.
  TWordApplication word;
  word.ConnectKind = ckNewInstance;
  try {
    word.Connect();
    ADD_FAILURE() << "connected";
  } catch (const EOleSysError &e) {
    EXPECT_EQ(e.ErrorCode, REGDB_E_CLASSNOTREG);
  }
}

TEST_F(OfficePrintingTest, WordAnnotatesItsJobWithHeadingsBookmarksAndLinks) {
  TScriptedOffice office;
  auto &s = office.script;
  s.printer = "Former";
  s.pages = 3;
  const std::u16string longText(300, u'x');
  // Three links drive the hyperlink progress 33, 67, 100 (1/3 and 2/3 rounded); the two shape
  // groups give 50 and 100 for sub-links; four paragraphs give 25 to 100; two bookmarks give 50
  // and 100.
  s.links = {{u"external", u"http://example.com/", u"", 1},
             {u"to intro", u"", u"Intro", 2},
             {u"both", u"http://example.com/", u"Intro", 2}};
  s.shapes = {{{u"shape link", u"", u"", 1, 1}, {u"needs info", u"", u"", 1, 0, true}},
              {{u"on no page", u"", u"", 0}, {longText, u"", u"", 3}}};
  // Only "Heading 1" and "Heading 2" become heading records. "Normal" does not, and "Überschrift
  // 1" counts as level 0, as the HeadingLevel test expects.
  s.paragraphs = {{u"Heading 1", u"Title", 1},
                  {u"Normal", u"Body", 2},
                  {u"Heading 2", u"Part two", 3},
                  {u"Überschrift 1", u"German", 3}};
  // The bookmark on page 0 is dropped. INTRO is kept on page 3, and the link whose target is
  // "Intro" resolves to that page.
  s.bookmarks = {{u"INTRO", 3}, {u"Hidden", 0}};
  const std::string file = TextFile("Report.doc", "x");
  Word({file});

  EXPECT_EQ(printed, 1);
  EXPECT_EQ(failed, "");
  const std::vector<std::string> expected = {"Printing " + file + "...",
                                             "Extracting Document Hyperlinks (33% Complete)",
                                             "Extracting Document Hyperlinks (67% Complete)",
                                             "Extracting Document Hyperlinks (100% Complete)",
                                             "Extracting Document Sub-Links (50% Complete)",
                                             "Extracting Document Sub-Links (100% Complete)",
                                             "Extracting Document Data...",
                                             "Extracting Document Data (25% Complete)",
                                             "Extracting Document Data (50% Complete)",
                                             "Extracting Document Data (75% Complete)",
                                             "Extracting Document Data (100% Complete)",
                                             "Extracting Bookmarks (50% Complete)",
                                             "Extracting Bookmarks (100% Complete)"};
  EXPECT_EQ(sink.texts, expected);
  EXPECT_EQ(Statuses(), expected);
  // Only the kept links got a marker: the shape link, the one needing extra
  // information and the one on page 0 did not.
  EXPECT_EQ(s.CountOf("Range.InsertBefore"), 4);
  EXPECT_EQ(s.CountOf("Styles.Item(-86)"), 1);
  EXPECT_EQ(s.CountOf("Styles.Item(-87)"), 1);
  EXPECT_EQ(s.calls.back(), "Application.Quit");
  // The printer is switched for printing and then set back to its former name.
  EXPECT_EQ(s.printer, "Former");

  std::vector<std::string> seen;
  // Record offsets used below: text at 0 (256 bytes), heading level at 260, target page at 276,
  // URL at 280 and sub-address at 535 (255 bytes each), and a length at 792.
  for (const auto &r : Records(1)) {
    if (r.kind == rkHeading)
      seen.push_back("H" + std::to_string(r.page) + " " + Text(r.data, 0, 256) + " " +
                     std::to_string(I32(r.data, 260)));
    if (r.kind == rkBookmark)
      seen.push_back("B" + std::to_string(r.page) + " " + Text(r.data, 0, 256));
    if (r.kind == rkHyperlink) {
      const std::string text = Text(r.data, 0, 256);
      // The 300-character text reads back as 254 characters, while the value at 792 keeps the full
      // 300. Long texts are shown as "long" to keep the expectation short.
      seen.push_back("L" + std::to_string(r.page) + " " + (text.size() > 20 ? "long" : text) + " " +
                     std::to_string(text.size()) + " " + Text(r.data, 280, 255) + " " +
                     Text(r.data, 535, 255) + " " + std::to_string(I32(r.data, 276)) + " " +
                     std::to_string(I32(r.data, 792)));
    }
  }
  // Sorted because the order across record kinds is not under test; only the set of records is.
  std::sort(seen.begin(), seen.end());
  const std::vector<std::string> records = {"B3 INTRO",
                                            "H1 Title 1",
                                            "H3 Part two 2",
                                            "L1 external 8 http://example.com/  0 8",
                                            "L2 both 4 http://example.com/ Intro 0 4",
                                            "L2 to intro 8  Intro 3 8",
                                            "L3 long 254   0 300"};
  EXPECT_EQ(seen, records);
}

// Headings and bookmark names in other scripts keep their characters: the
// contents show them, and a link finds the bookmark of its own name, not any
// of the same length.
TEST_F(OfficePrintingTest, NonLatinHeadingsAndBookmarksKeepTheirCharacters) {
  TScriptedOffice office;
  auto &s = office.script;
  s.pages = 3;
  // Both bookmark names are five characters long. The link must resolve to 3, the page of its own
  // name, and not to 2.
  s.links = {{u"to delta", u"", u"\u0394\u03ad\u03bb\u03c4\u03b1", 1}};
  s.paragraphs = {{u"Heading 1", u"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 & \u65e5\u672c", 1},
                  {u"Heading 1", u"\u0413\u043b\u0430\u0432\u0430 caf\u00e9", 2}};
  s.bookmarks = {{u"\u0394\u03ad\u03bb\u03c4\u03b1", 3}, {u"\u0393\u03ac\u03bc\u03bc\u03b1", 2}};
  Word({TextFile("Report.doc", "x")});
  ASSERT_EQ(printed, 1);
  std::vector<int> targets;
  for (const auto &r : Records(1))
    if (r.kind == rkHyperlink)
      targets.push_back(I32(r.data, 276));
  EXPECT_EQ(targets, std::vector<int>{3});
  // In the converted contents page, characters outside one byte appear as decimal references and &
  // becomes &amp;, while é (U+00E9) stays the single byte 0xE9.
  const auto pages = ConvertJob(S + "1.dat", true);
  ASSERT_TRUE(pages.count("contents.htm"));
  const std::string &contents = pages.at("contents.htm");
  for (const char *heading : {">&#917;&#955;&#955;&#940;&#948;&#945; &amp; &#26085;&#26412;</a>",
                              ">&#1043;&#1083;&#1072;&#1074;&#1072; caf\xe9</a>"})
    EXPECT_NE(contents.find(heading), std::string::npos) << heading << "\n" << contents;
}

TEST_F(OfficePrintingTest, WordWithoutExtractionOnlyPrints) {
  TScriptedOffice office;
  office.script.links = {{u"external", u"http://example.com/", u"", 1}};
  const std::string file = TextFile("Report.doc", "x");
  Word({file}, false);
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Printing " + file + "..."});
  for (const auto &call : office.script.calls)
    EXPECT_TRUE(call.rfind("Styles", 0) && call.rfind("Range", 0) &&
                call.rfind("Document.Hyper", 0))
        << call;
  ScanForPrintedJobs();
  // The job exists but has no annotation records.
  EXPECT_TRUE(Records(1).empty());
}

// Each failing member, and where the file then goes.
TEST_F(OfficePrintingTest, WordFailureRules) {
  PrintAsMetafile(".doc");
  // For each failing member: the expected count, whether the document was closed, whether the
  // application quit, and whether the one-file printer made a job. For example, a failure at
  // Connect means no close and no quit; a failure at Documents.Open quits but closes nothing.
  struct Case {
    std::string member;
    int printed;
    bool closed, quit, shell;
  } cases[] = {
      {"Connect", 1, false, false, true},
      {"Application.Visible", 1, false, false, true},
      {"Application.ActivePrinter", 1, false, false, true},
      {"Documents.Open(read-only)", 1, false, true, true},
      {"Styles.Item(-87)", 1, true, true, true},
      {"Hyperlinks.Count", 1, true, true, true},
      {"Document.PrintOut", 1, true, true, true},
      {"Paragraphs.Count", 1, true, true, false}, // after printing: counted, no records
      {"Bookmarks.Count", 1, true, true, false},
      {"Application.Quit", 1, true, true, false},
  };
  for (const auto &c : cases) {
    // Each case starts with an empty spool, so Records(1) refers to this case's job.
    ResetSpool();
    printed = 0;
    failed.clear();
    TScriptedOffice office;
    office.script.failing = {c.member};
    // One heading, so the Paragraphs.Count case can show that a failure after printing still
    // counts the file but leaves no heading record.
    office.script.paragraphs = {{u"Heading 1", u"Title", 1}};
    const std::string file = Metafile("f.doc");
    Word({file});
    EXPECT_EQ(printed, c.printed) << c.member;
    EXPECT_EQ(failed, "") << c.member;
    EXPECT_EQ(office.script.CountOf("Document.Close(0)"), c.closed ? 1 : 0) << c.member;
    EXPECT_EQ(office.script.CountOf("Application.Quit"), c.quit ? 1 : 0) << c.member;
    // The one-file printer names its job after the file.
    EXPECT_EQ(HasJob("f.doc"), c.shell) << c.member;
    if (c.member == "Paragraphs.Count") {
      EXPECT_TRUE(Records(1).empty());
    }
  }
}

TEST_F(OfficePrintingTest, AClosingFailureEndsTheCallAndReachesTheCaller) {
  TScriptedOffice office;
  office.script.failing = {"Document.Close(0)"};
  const std::string file = TextFile("Report.doc", "x");
  // The exception leaves the list before the second file. The first file is already counted, and
  // the application is not quit.
  EXPECT_THROW(Word({file, file}), EOleSysError);
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(office.script.CountOf("Application.Quit"), 0);
}

// An application that dies in the middle of a document, or a document that
// cannot even be closed after a failure: that file takes the one-file
// printer, the rest of the list goes on (with a new instance when the old one
// has died), and the run ends as usual.
TEST_F(OfficePrintingTest, AFailureInTheMiddleOfADocumentFailsOnlyThatFile) {
  PrintAsMetafile(".doc");
  PrintAsMetafile(".xls");
  PrintAsMetafile(".ppt");
  struct Case {
    const char *extension, *printOut, *close;
    bool dies;
  } cases[] = {
      {".doc", "Document.PrintOut", "Document.Close(0)", true},
      {".doc", "Document.PrintOut", "Document.Close(0)", false},
      {".xls", "Workbook.PrintOut", "Workbook.Close(2)", true},
      {".xls", "Workbook.PrintOut", "Workbook.Close(2)", false},
      {".ppt", "Presentation.PrintOut", "Presentation.Close", true},
      {".ppt", "Presentation.PrintOut", "Presentation.Close", false},
  };
  for (const auto &c : cases) {
    const std::string what = std::string(c.extension) + (c.dies ? " dies" : " cannot close");
    printed = 0;
    failed.clear();
    TScriptedOffice office;
    auto &s = office.script;
    // At least one slide, because a presentation without slides is never sent to PrintOut.
    s.slides = 1;
    if (c.dies) {
      // Dying case: the application ends at the second PrintOut call, which belongs to file b.
      s.endsAt = c.printOut;
      s.endsAtTime = 2;
    } else {
      // Other case: the second PrintOut and the second Close each fail once, so b can neither
      // print nor close.
      s.failingOnce = {{c.printOut, 2}, {c.close, 2}};
    }
    std::vector<std::string> files;
    // Names of each case's own: the one-file printer's program may still be
    // reading the last case's files.
    for (const char *name : {"a", "b", "c"})
      files.push_back(Metafile(name + std::string(c.dies ? "1" : "2") + c.extension));
    const std::string ext = c.extension;
    // The extension picks the entry point; no failure may escape the call.
    ASSERT_NO_THROW(ext == ".doc"   ? Word(files)
                    : ext == ".xls" ? Excel(files)
                                    : PowerPoint(files))
        << what;
    EXPECT_EQ(printed, 3) << what; // b by the one-file printer
    EXPECT_EQ(failed, "") << what;
    // Either way b leaves its instance for the one-file printer, whose verb
    // may open it with the same application: a new one takes c.
    EXPECT_EQ(s.CountOf("Connect"), 2) << what;
    EXPECT_EQ(s.CountOf("Application.Quit"), 1) << what;
    // Three PrintOut calls: a and c by the application, plus b's attempt that failed.
    EXPECT_EQ(s.CountOf(c.printOut), 3) << what;
    // The second instance, which printed c, is still alive at the end.
    EXPECT_FALSE(s.ended) << what;
  }
}

TEST_F(OfficePrintingTest, ExcelPrintsToTheNamedPrinterAndFallsBackWhenPrintingFails) {
  PrintAsMetafile(".xls");
  {
    TScriptedOffice office;
    const std::string file = TextFile("Book.xls", "x");
    // The missing second file is skipped, as with Word.
    Excel({file, file + ".gone"});
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(office.script.printer, GetPrinterName());
    EXPECT_EQ(office.script.CountOf("Workbook.Close(2)"), 1);
    EXPECT_EQ(sink.texts, std::vector<std::string>{"Printing " + file + "..."});
    // The job carries the document name the script reports for a workbook print.
    EXPECT_TRUE(HasJob("Microsoft Excel - Report.doc"));
  }
  {
    TScriptedOffice office;
    office.script.failing = {"Workbook.PrintOut"};
    const std::string file = Metafile("b.xls");
    Excel({file});
    // The counter carries over from the first block, so 2 means this file was counted once,
    // through the one-file printer.
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(office.script.CountOf("Workbook.Close(2)"), 1);
    EXPECT_TRUE(HasJob("b.xls"));
  }
  {
    TScriptedOffice office;
    office.script.failing = {"Application.Visible"};
    Excel({Metafile("c.xls")});
    EXPECT_EQ(printed, 3);
    EXPECT_EQ(failed, "");
    // When Visible fails the application is not quit, yet the file still reaches the one-file
    // printer.
    EXPECT_EQ(office.script.CountOf("Application.Quit"), 0);
    EXPECT_TRUE(HasJob("c.xls"));
  }
}

TEST_F(OfficePrintingTest, PowerPointSwapsThePrinterAndCountsAnEmptyPresentation) {
  TScriptedOffice office;
  auto &s = office.script;
  s.printer = "Former";
  s.slides = 2;
  const std::string file = TextFile("Deck.ppt", "x");
  PowerPoint({file});
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(s.CountOf("Presentation.PrintOut"), 1);
  // The presentation's printer is set to the run's printer for PrintOut, and the former one is
  // restored afterwards.
  EXPECT_EQ(s.CountOf("PrintOptions.ActivePrinter=" + GetPrinterName()), 1);
  EXPECT_EQ(s.printer, "Former");
  s.slides = 0;
  PowerPoint({file});
  EXPECT_EQ(printed, 2);
  // With no slides the file is still counted, but PrintOut is not called again.
  EXPECT_EQ(s.CountOf("Presentation.PrintOut"), 1);
}

TEST_F(OfficePrintingTest, PowerPointOnWindows98ExportsEachSlideIntoANewJob) {
  // This version file makes PowerPoint export slides instead of calling PrintOut. No .wmf files
  // remain, and job 1 has one page per slide.
  std::ofstream(machine.file("version")) << "1 4 10\n";
  TScriptedOffice office;
  office.script.slides = 3;
  office.script.name = u"Deck";
  const std::string file = TextFile("Deck.ppt", "x");
  PowerPoint({file});
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(office.script.CountOf("Presentation.PrintOut"), 0);
  EXPECT_TRUE(SpoolFilesEnding(".wmf").empty());
  TSpoolFile job;
  ASSERT_TRUE(job.Open(S + "1.dat"));
  EXPECT_EQ(job.PageCount(), 3);
  TSpoolHeader header{};
  job.GetHeader(header);
  EXPECT_EQ(FieldText(header.DocumentName, sizeof header.DocumentName),
            "Microsoft PowerPoint - Deck.ppt");
  job.Close();
  // Without slides: counted, a job without pages.
  office.script.slides = 0;
  PowerPoint({file});
  EXPECT_EQ(printed, 2);
  // The second call makes job 2, which has no pages.
  ASSERT_TRUE(job.Open(S + "2.dat"));
  EXPECT_EQ(job.PageCount(), 0);
}

TEST_F(OfficePrintingTest, AFailedExportKeepsTheSlideAndTakesTheOneFilePrinter) {
  std::ofstream(machine.file("version")) << "1 4 10\n";
  PrintAsMetafile(".ppt");
  TScriptedOffice office;
  office.script.slides = 3;
  // With Slides.Item failing, the export fails. The presentation is closed once and the file is
  // printed through the one-file printer instead.
  office.script.failAt = 0;
  const std::string file = Metafile("d.ppt");
  office.script.failing = {"Slides.Item"};
  PowerPoint({file});
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(office.script.CountOf("Presentation.Close"), 1);
  EXPECT_TRUE(HasJob("d.ppt"));
}

TEST(HeadingLevel, EnglishHeadingStylesOnly) {
  struct Case {
    const char *style;
    int level;
  } cases[] = {{"Heading 3", 3}, {"heading 12", 1}, {"Heading", 0},      {"My heading 1", 0},
               {"HEADING 9", 9}, {"Heading 0", 0},  {"Überschrift 1", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(GetHeadingLevel(c.style), c.level) << c.style;
}

} // namespace
