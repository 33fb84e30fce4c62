/*
 * Tests the print run and its helpers: ParsePrintFileList turns a CR LF list into existing files,
 * GetOfficeFileKind sorts names by extension, and StartPrint and StopPrint guard a run. RunPrint
 * calls PrintFilesCallback and turns an EOleSysError into an Outcome. RecordStatus and a
 * TStatusSink collect the two streams of status texts a run reports. Tests that print open a run
 * with StartPrint and close it with StopPrint, and the fixture's TearDown closes any run a failed
 * assertion left open so later tests can start their own.
 */
#include "engine/printing/PrintRun.h"
#include "engine/printing/OfficeFileKind.h"
#include "tests/printing/PrintingFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::vector<std::string> CallbackTexts;
// Appends each status text to the global CallbackTexts, which SetUp clears so a test sees only
// texts from its own runs.
void WINAPI RecordStatus(const char *status) {
  CallbackTexts.push_back(status);
}

// A run's error: its code and message, or code -1 when it returned.
struct Outcome {
  int count = -1;
  HRESULT code = -1;
  std::string message;
};

Outcome RunPrint(const std::string &list, bool quickView, bool useOffice, bool wait,
                 IDispatch *sink) {
  Outcome out;
  try {
    // The list, useOffice, quickView, wait and sink go to their places; the other arguments stay
    // zero or null in every test, and count keeps -1 if the call throws.
    out.count = PrintFilesCallback(&RecordStatus, nullptr, list.c_str(), 0, useOffice, 0, quickView,
                                   wait, sink);
  } catch (const EOleSysError &e) {
    out.code = e.ErrorCode;
    out.message = e.Message();
  }
  return out;
}

struct PrintRunTest : PrintingFixture {
  void SetUp() override {
    PrintingFixture::SetUp();
    CallbackTexts.clear();
  }
  void TearDown() override {
    // An assertion that fails between StartPrint and StopPrint leaves the run open; closing it
    // here keeps the next test's StartPrint from blocking.
    while (PrintStarted())
      StopPrint();
    PrintingFixture::TearDown();
  }
};

} // namespace

TEST_F(PrintRunTest, FileListKeepsExistingFilesUpToAnEmptyLine) {
  const std::string a = TextFile("a.emf", "x"), b = TextFile("b.emf", "x");
  // The scratch folder exists but is a folder, so its name is dropped like a missing file.
  const std::string folder = ql::ToWindowsPath(machine.scratch());
  struct Case {
    std::string list;
    std::vector<std::string> expected;
  } cases[] = {
      {a + "\r\n" + b + "\r\n", {a, b}},
      {a + "\r\n\r\n" + b + "\r\n", {a}},        // empty line ends the list
      {a + "\r\n" + b, {a}},                     // last name without CR LF
      {"C:\\missing.emf\r\n" + a + "\r\n", {a}}, // missing: not kept
      {folder + "\r\n" + b + "\r\n", {b}},       // a folder is no file
      {"\r\n" + a + "\r\n", {}},
      {a + "\r\nx", {a}},          // one character after: stop
      {a + "\n" + b + "\r\n", {}}, // LF alone separates nothing
      {"", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ParsePrintFileList(c.list), c.expected) << c.list;
}

// Per the table, kind 1 covers .doc, .txt and .rtf, kind 2 .xls and .xlk, kind 3 .ppt and .pot;
// the extension is read from the last path part, so "dir.doc\\file" gives 0, and "x.docx" matches
// none.
TEST(OfficeFileKind, ExtensionsDecideTheKindWithoutRegardToCase) {
  struct Case {
    const char *name;
    BYTE kind;
  } cases[] = {{"C:\\a\\Report.DOC", 1},
               {"notes.txt", 1},
               {"x.Rtf", 1},
               {"b.xls", 2},
               {"c.XLK", 2},
               {"d.ppt", 3},
               {"e.pot", 3},
               {"f.emf", 0},
               {"noext", 0},
               {"dir.doc\\file", 0},
               {"C:.doc", 1},
               {"x.docx", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(GetOfficeFileKind(c.name), c.kind) << c.name;
}

TEST_F(PrintRunTest, PlainFilesPrintFirstThenOfficeGroupsAndTheQueueIsCleaned) {
  // Gives .doc and .xls the metafile class, so the shell's print verb can print b.doc and c.xls,
  // whose contents are metafiles.
  PrintAsMetafile(".doc");
  PrintAsMetafile(".xls");
  // Each shade widens the drawn rectangle differently, so no two of the four metafiles are alike.
  const std::string b = Metafile("b.doc", 1), a = Metafile("a.emf", 2), c = Metafile("c.xls", 3),
                    d = Metafile("d.emf", 4);
  TStatusSink sink;
  StartPrint();
  const Outcome out =
      RunPrint(b + "\r\n" + a + "\r\n" + c + "\r\n" + d + "\r\n", false, true, true, &sink);
  StopPrint();
  EXPECT_EQ(out.count, 4);
  EXPECT_EQ(out.code, -1) << out.message;
  // The listed order b, a, c, d comes out as a, d, then b, c: files of kind 0 print first in list
  // order, then the Office kinds.
  EXPECT_EQ(sink.texts,
            (std::vector<std::string>{"Printing " + a + "...", "Printing " + d + "...",
                                      "Printing " + b + "...", "Printing " + c + "..."}));
  // The status procedure hears only the Office groups.
  EXPECT_EQ(CallbackTexts,
            (std::vector<std::string>{"Printing " + b + "...", "Printing " + c + "..."}));
  EXPECT_EQ(JobCount(), 4);
  EXPECT_TRUE(QueueDocuments().empty());
  // refs back at its starting 1 shows that every AddRef the run made on the sink was matched by a
  // Release.
  EXPECT_EQ(sink.refs, 1u);
}

TEST_F(PrintRunTest, QuickViewOrNoOfficeAutomationSendsEveryFileTheShellRoad) {
  PrintAsMetafile(".doc");
  const std::string b = Metafile("b.doc");
  struct Case {
    bool quickView, useOffice;
    size_t callbackTexts;
  } cases[] = {{true, true, 0}, {false, false, 0}, {false, true, 1}};
  // Only quickView off with useOffice on sends b.doc down the Office road, the one that reports to
  // the status procedure.
  for (const auto &c : cases) {
    CallbackTexts.clear();
    StartPrint();
    const Outcome out = RunPrint(b + "\r\n", c.quickView, c.useOffice, true, nullptr);
    StopPrint();
    EXPECT_EQ(out.count, 1) << out.message;
    EXPECT_EQ(CallbackTexts.size(), c.callbackTexts) << c.quickView << c.useOffice;
  }
}

TEST_F(PrintRunTest, UnprintableFilesEndTheRunWithError102NamingThem) {
  const std::string a = Metafile("a.emf");
  const std::string text = TextFile("plain.xyz", "no print verb");
  TStatusSink sink;
  StartPrint();
  // The missing file is dropped by the list parser without an error, a.emf prints, and only
  // plain.xyz, whose extension has no print verb, ends up in the message.
  const Outcome out =
      RunPrint(text + "\r\n" + "C:\\gone.emf\r\n" + a + "\r\n", false, true, true, &sink);
  StopPrint();
  EXPECT_EQ(out.code, 102);
  EXPECT_EQ(out.message, text + "\r\n");
  // The failed file is announced too, after its attempt.
  EXPECT_EQ(sink.texts.front(), "Printing " + text + "...");
  EXPECT_EQ(JobCount(), 1);
  EXPECT_TRUE(QueueDocuments().empty());
}

TEST_F(PrintRunTest, OnlyMissingFilesPrintNothingWithoutAnError) {
  // The parser drops both names, so the run gets an empty list and returns 0 without throwing.
  const Outcome out = RunPrint("C:\\none1.emf\r\nC:\\none2.doc\r\n", false, true, true, nullptr);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.code, -1);
}

TEST_F(PrintRunTest, WaitOutsideAPrintRunDoesNotWait) {
  // A print verb that never prints: inside a run the wait would not end.
  TRegistry registry(KEY_ALL_ACCESS);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(registry.OpenKey(".never\\shell\\print\\command", true));
  // The verb runs true, which exits at once and makes no job; with no StartPrint around the call,
  // the run still counts the file as printed.
  registry.WriteString("", "true \"%1\"");
  const Outcome out = RunPrint(TextFile("x.never", "x") + "\r\n", false, true, true, nullptr);
  EXPECT_EQ(out.count, 1);
}

TEST_F(PrintRunTest, AFailingSinkEndsTheRunWithItsError) {
  const std::string a = Metafile("a.emf"), d = Metafile("d.emf");
  TStatusSink sink;
  sink.fail = true;
  // The sink fails on its first status, so the second file is never announced and the run throws
  // E_FAIL.
  const Outcome out = RunPrint(a + "\r\n" + d + "\r\n", false, true, false, &sink);
  EXPECT_EQ(out.code, E_FAIL);
  EXPECT_EQ(sink.texts.size(), 1u);
}

TEST(PrintLock, StartPrintBlocksOtherThreadsAndNestsOnItsOwn) {
  StartPrint();
  StartPrint(); // the same thread enters again
  EXPECT_TRUE(PrintStarted());
  std::atomic<bool> entered{false};
  std::thread other([&] {
    StartPrint();
    entered = true;
    StopPrint();
  });
  // The pause gives the other thread time to reach StartPrint; entered staying false shows it is
  // blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(entered);
  StopPrint();
  EXPECT_FALSE(PrintStarted()); // a plain flag: the first StopPrint clears it
  // One StopPrint undid only the nested entry, so the other thread stays blocked although
  // PrintStarted already reads false.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(entered);
  StopPrint();
  // The second StopPrint released the last entry and let the other thread in; join waits for it to
  // finish.
  other.join();
  EXPECT_TRUE(entered);
  StopPrint(); // none outstanding: only the flag
  EXPECT_FALSE(PrintStarted());
}
