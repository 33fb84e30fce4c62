// Files printed by a print run with the real programs (qlprint for the
// shell's verbs, qlview and its handler for Quick Print) come back as jobs
// whose web pages hold what was printed.
#include "common/QLServerLocal.h"
#include "engine/conversion/ConversionExport.h"
#include "engine/jobstore/SpoolFile.h"
#include "engine/printing/PrintRun.h"
#include "platform/gdi/GdiText.h"
#include "tests/printing/PrintingFixture.h"
#include "tools/qlview/ViewerPrinting.h"

#include <filesystem>
#include <sstream>

namespace {

// Clears DISPLAY before the base SetUp, so the programs this test starts see no display. Then it
// registers qlview and writes an Images folder of ten small GIF-named files, each holding its own
// name as its content.
struct EndToEndTest : PrintingFixture {
  void SetUp() override {
    unsetenv("DISPLAY");
    PrintingFixture::SetUp();
    const std::string command = std::string(QLVIEW_PATH) + " --register";
    // A non-zero exit from qlview's registration stops the test here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::filesystem::create_directories(machine.scratch() + "/Images");
    for (const char *name : {"Contents.gif", "Home.gif", "SmallLogo.gif", "Start.gif", "End.gif",
                             "Back.gif", "Forward.gif", "Top.gif", "NavBar.gif", "NavBarEnd.gif"})
      std::ofstream(machine.scratch() + "/Images/" + name) << name;
  }

  // Writes an enhanced metafile with one line of text at the scratch path. Its frame of 21000 x
  // 29700 is A4 in the 0.01 mm units GDI uses. It returns the file's Windows path.
  std::string WordsMetafile(const std::string &name, const std::string &words) {
    const std::string host = machine.scratch() + "/" + name;
    RECT frame{0, 0, 21000, 29700};
    HDC dc = CreateEnhMetaFileA(nullptr, host.c_str(), &frame, nullptr);
    TextOutA(dc, 100, 100, words.c_str(), int(words.size()));
    // Closing the recording writes the named file; deleting the handle leaves that file on disk.
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    return ql::ToWindowsPath(host);
  }

  // Job file of each printed document, by document name.
  std::map<std::string, std::string> Jobs() {
    std::map<std::string, std::string> jobs;
    // Called twice: first with no buffer to learn the size, then to fill a buffer of that size.
    // c_str() below stops at the first NUL, so trailing padding never becomes a line.
    const std::int32_t size = GetPrintedJobs(nullptr, 0);
    std::string list(size_t(size), '\0');
    GetPrintedJobs(list.data(), size);
    std::istringstream lines(list.c_str());
    for (std::string job; std::getline(lines, job);) {
      // Job lines may end in CRLF; getline keeps the CR, so it is dropped here.
      if (!job.empty() && job.back() == '\r')
        job.pop_back();
      std::int32_t pages = 0;
      // The name comes back counted: byte 0 holds its length and the characters follow. That caps
      // a name at 255 characters.
      unsigned char document[256] = {};
      // Jobs whose info cannot be read are skipped. A second job with the same document name
      // replaces the first.
      if (ExtractPrintedJobInfo(&pages, document, 255, job.c_str()) == 0)
        jobs[std::string(reinterpret_cast<char *>(document + 1), document[0])] = job;
    }
    return jobs;
  }

  // Every web page of the job's conversion, in one text.
  std::string ConvertedText(const std::string &job) {
    std::string all;
    // The pages are joined in the order of their names.
    for (const auto &[name, html] : ConvertJob(job, false))
      all += html;
    return all;
  }
};

} // namespace

TEST(ViewerText, LinesGoOnPagesWithBreaksTabsAndWrapping) {
  const auto pages = LayOutTextPages("one\r\ntwo\n\tx\rthree\ffour\nabcdefghij", 8, 3);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], (TTextPage{"one", "two", "        "}));
  EXPECT_EQ(pages[1], (TTextPage{"x", "three"}));
  EXPECT_EQ(pages[2], (TTextPage{"four", "abcdefgh", "ij"}));
  EXPECT_EQ(LayOutTextPages("", 80, 60).size(), 1u);
}

TEST_F(EndToEndTest, MetafilesAndTextPrintAndTheUnprintableFileIsNamed) {
  const std::string a = WordsMetafile("alpha.emf", "Alpha metafile words");
  const std::string b = WordsMetafile("beta.emf", "Beta metafile words");
  const std::string notes = TextFile("notes.txt", "Quick Print carries this sentence\r\n"
                                                  "onto the printed page\f"
                                                  "and this one onto the next page\r\n");
  const std::string plain = TextFile("plain.xyz", "no verb and no viewer for this one");
  // Five entries, one per CRLF line: two metafiles, a text file, a file of an unknown kind, and a
  // path that does not exist.
  const std::string list =
      a + "\r\n" + notes + "\r\n" + plain + "\r\nC:\\missing.emf\r\n" + b + "\r\n";
  TStatusSink sink;
  std::string message;
  StartPrint();
  try {
    PrintFiles(nullptr, list.c_str(), 0, 1, 0, 1, 1, &sink);
  } catch (const EOleSysError &e) {
    EXPECT_EQ(e.ErrorCode, 102);
    message = e.Message();
  }
  // Called after the try block, so printing stops whether or not the run threw.
  StopPrint();
  EXPECT_EQ(message, plain + "\r\n");
  EXPECT_EQ(sink.texts.size(), 4u);
  // Three jobs come back: the two metafiles and the text file.
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_TRUE(QueueDocuments().empty());
  ASSERT_TRUE(jobs.count("notes.txt"));
  {
    TSpoolFile job; // the form feed made a second page
    ASSERT_TRUE(job.Open(jobs.at("notes.txt")));
    EXPECT_EQ(job.PageCount(), 2);
  }
  const std::string text = ConvertedText(jobs.at("notes.txt"));
  for (const char *word : {"Quick", "carries", "sentence", "printed", "next"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
  EXPECT_NE(ConvertedText(jobs.at("alpha.emf")).find("Alpha"), std::string::npos);
}
