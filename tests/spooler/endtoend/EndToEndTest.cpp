// Documents printed through the platform come back through the job store as
// the jobs the product serves.
#include "engine/jobstore/JobStoreExports.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/emf/EmfFormat.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/spooler/WinSpool.h"
#include "tests/fixtures/EveryRecordPage.h"
#include "tests/gdi/core/GdiFixture.h"
#include "tests/jobstore/SpoolFixture.h"
#include "tests/support/RunTool.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <sys/wait.h>

namespace {

// The record types of a metafile, in order.
std::vector<std::int32_t> RecordTypes(const Bytes &emf) {
  // Walks the records: each one holds its type at offset 0 and its byte size at offset 4. The type
  // is recorded before the size is checked, so a final record that is cut short still contributes
  // its type.
  std::vector<std::int32_t> types;
  for (std::size_t at = 0; at + 8 <= emf.size();) {
    const std::size_t size = std::size_t(std::uint32_t(I32(emf, at + 4)));
    types.push_back(I32(emf, at));
    // A size below 8 would not advance past the record's own fields, and a size past the end would
    // overrun the buffer. Either case ends the walk.
    if (size < 8 || at + size > emf.size())
      break;
    at += size;
  }
  return types;
}

bool Holds(const std::vector<std::int32_t> &types, std::int32_t type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

struct EndToEndTest : JobFixture {
  // Extracts each page of a job file, numbered from 1, and reads the bytes of the host file the
  // page was written to. Returns no pages if the job does not open.
  std::vector<Bytes> JobPages(const std::string &jobFile) {
    std::vector<Bytes> pages;
    TSpoolFile job;
    if (!job.Open(jobFile))
      return pages;
    for (int i = 1; i <= job.PageCount(); ++i) {
      std::string page;
      job.ExtractPage(i, true, page);
      pages.push_back(ReadHostFile(ql::ToHostPath(page)));
    }
    return pages;
  }

  std::string JobDocument(const std::string &jobFile) {
    TSpoolFile job;
    // The "<no job>" text makes a failed open show up in the comparison rather than as an empty
    // name.
    return job.Open(jobFile) ? FieldText(job.Header.DocumentName, 256) : "<no job>";
  }
};

// Each page draws something different with several kinds of drawing, so a
// page swapped, lost or cut short shows.
void PrintDocument(const char *document, int pages) {
  // Page i shifts the rectangle, line end, ellipse and pattern block by i. This keeps every page's
  // bytes distinct, which the distinct-set check relies on.
  HDC dc = CreateDCA(nullptr, "Quenlith", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA info{sizeof(DOCINFOA), document, nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  for (int i = 0; i < pages; ++i) {
    ASSERT_GT(StartPage(dc), 0);
    Rectangle(dc, 100, 100 + 40 * i, 900, 700);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 1200 + i, 1600);
    Ellipse(dc, 300, 300, 600 + 30 * i, 500);
    PatBlt(dc, 50, 50, 20 + i, 20, BLACKNESS);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
}

} // namespace

TEST_F(EndToEndTest, PrinterDcDocumentsComeBackAsJobsInEveryFamilyLayout) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
  struct Case {
    const char *version;
    bool nineX;
    const char *document;
    const char *name;
  };
  const Case cases[] = {
      {"2 4 0", false, "C:\\Reports\\Quarter.doc", "Quarter.doc"},
      {"2 5 0", false, "Plain title", "Plain title"},
      {"1 4 10", true, "D:\\Letters\\Home\\Dear.txt", "Dear.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    ResetSpool();
    std::ofstream(machine.file("version")) << c.version << "\n";
    PrintDocument(c.document, 3);
    const std::vector<std::string> spools = SpoolFilesEnding(".spl");
    ASSERT_EQ(spools.size(), 1u);
    EXPECT_EQ(SpoolFilesEnding(".shd").size(), c.nineX ? 0u : 1u);
    // The pages parsed straight from the .spl file are the reference for the pages the job store
    // later extracts, byte for byte.
    const std::vector<Bytes> recorded = PagesOfSpoolFile(ReadHostFile(Host(spools[0])), c.nineX);
    ASSERT_EQ(recorded.size(), 3u);

    ASSERT_EQ(ScanForPrintedJobs(), 1);
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"1.dat"});
    // The job keeps only the part of the document name after its last backslash, for example
    // "C:\Reports\Quarter.doc" gives "Quarter.doc". A title with no backslash stays whole.
    EXPECT_EQ(JobDocument(S + "1.dat"), c.name);
    const std::vector<Bytes> pages = JobPages(S + "1.dat");
    ASSERT_EQ(pages.size(), 3u);
    std::set<Bytes> distinct;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      EXPECT_TRUE(pages[i] == recorded[i]) << "page " << i + 1;
      const std::vector<std::int32_t> types = RecordTypes(pages[i]);
      ASSERT_FALSE(types.empty());
      EXPECT_EQ(types.front(), EMR_HEADER);
      EXPECT_EQ(types.back(), EMR_EOF);
      EXPECT_TRUE(Holds(types, EMR_RECTANGLE) && Holds(types, EMR_LINETO) &&
                  Holds(types, EMR_ELLIPSE) && Holds(types, EMR_BITBLT))
          << "page " << i + 1;
      distinct.insert(pages[i]);
    }
    EXPECT_EQ(distinct.size(), 3u);
  }
}

#ifdef QLPRINT_PATH
namespace {

// Appends the tool's output and error text to text so that failing assertions can print it.
// Returns the exit status.
int RunQlprint(const std::string &args, std::string &text) {
  const ToolRun run = RunTool(std::string(QLPRINT_PATH) + " " + args);
  text += run.out + run.err;
  return run.status;
}

void MakeMetafile(const std::string &host, int shade) {
  // The frame is in .01 mm units: 21000 by 29700 is 210 by 297 mm. Shade widens the rectangle so
  // the two pages differ.
  RECT frame{0, 0, 21000, 29700};
  HDC dc = CreateEnhMetaFileA(nullptr, host.c_str(), &frame, nullptr);
  ASSERT_NE(dc, nullptr);
  Rectangle(dc, 10, 10, 200 + shade, 300);
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

} // namespace

// A page of every record type printed with qlprint comes out of the spool
// file drawing what the page itself draws: no clip, state or drawing
// record is lost or left in force on the way through the printer DC.
TEST_F(EndToEndTest, QlprintedPageOfEveryRecordTypeDrawsAsTheSource) {
  std::string text;
  // The tool registers the printer with the fixture's spool folder so that its spool file lands
  // where SpoolFilesEnding looks.
  ASSERT_EQ(RunQlprint("--add-printer Quenlith --spool-folder " + spoolHost, text), 0) << text;
  const std::string file = machine.scratch() + "/every.emf";
  HENHMETAFILE source = fixtures::MakeEveryRecordPage(file.c_str());
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(RunQlprint("-P Quenlith " + file, text), 0) << text;
  const std::vector<std::string> spools = SpoolFilesEnding(".spl");
  ASSERT_EQ(spools.size(), 1u);
  const std::vector<Bytes> pages = PagesOfSpoolFile(ReadHostFile(Host(spools[0])), false);
  ASSERT_EQ(pages.size(), 1u);
  HENHMETAFILE printed = SetEnhMetaFileBits(UINT(pages[0].size()), pages[0].data());
  ASSERT_NE(printed, nullptr);
  // The spooled page and the source are played at the fixture's pixel size. Their mismatch must
  // stay below 0.03.
  EXPECT_LT(PlayedMismatch(source, printed, fixtures::kEveryRecordPixels.cx,
                           fixtures::kEveryRecordPixels.cy),
            0.03);
  DeleteEnhMetaFile(printed);
  DeleteEnhMetaFile(source);
}

TEST_F(EndToEndTest, QlprintJobIsScannedAndCleanedFromTheQueue) {
  std::string text;
  ASSERT_EQ(RunQlprint("--add-printer Quenlith --spool-folder " + spoolHost, text), 0) << text;
  MakeMetafile(machine.scratch() + "/page1.emf", 1);
  MakeMetafile(machine.scratch() + "/page2.emf", 2);
  ASSERT_EQ(RunQlprint("-P Quenlith " + machine.scratch() + "/page1.emf " + machine.scratch() +
                           "/page2.emf",
                       text),
            0)
      << text;
  // A job the spooler is still removing must survive the cleaning.
  ql::spool::AddJob("Quenlith", "leaving", JOB_STATUS_PRINTED | JOB_STATUS_DELETING);

  ASSERT_EQ(ScanForPrintedJobs(), 1);
  std::int32_t pages = 0;
  unsigned char name[256] = {};
  // The name comes back with its length in the first byte and the text after it, so 255 leaves
  // room for the length byte.
  ASSERT_EQ(ExtractPrintedJobInfo(&pages, name, 255, (S + "1.dat").c_str()), 0);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "page1.emf");
  for (const Bytes &page : JobPages(S + "1.dat"))
    EXPECT_TRUE(Holds(RecordTypes(page), EMR_RECTANGLE));

  ASSERT_EQ(ql::spool::Jobs("Quenlith").size(), 2u);
  // Cleaning removes the job scanned above but keeps the one still marked deleting.
  CleanPrintQueue();
  const auto jobs = ql::spool::Jobs("Quenlith");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, JOB_STATUS_PRINTED | JOB_STATUS_DELETING);
  EXPECT_EQ(jobs[0].document, "leaving");
}
#endif

namespace {

// The fields bits say which DEVMODE members ResetDCA should apply. The pixel sizes are millimetres
// times 300 / 25.4, rounded to the nearest pixel. For example, 297 mm gives 3507.9, which rounds
// to 3508.
struct Paper {
  DWORD fields;
  short size, orientation, width, length; // .1 mm
  LONG frameWidth, frameHeight;           // .01 mm, as the page records it
  LONG pixelsWide, pixelsHigh;            // at 300 dpi
};

// Copies only the paper members; dmSize tells the callee how large the structure is.
DEVMODEA ModeOf(const Paper &p) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = p.fields;
  mode.dmPaperSize = p.size;
  mode.dmOrientation = p.orientation;
  mode.dmPaperWidth = p.width;
  mode.dmPaperLength = p.length;
  return mode;
}

ENHMETAHEADER HeaderOf(const Bytes &page) {
  ENHMETAHEADER h{};
  // Copies at most one header, so a page shorter than the header leaves the remaining members
  // zero.
  std::memcpy(&h, page.data(), std::min(page.size(), sizeof h));
  return h;
}

} // namespace

TEST_F(EndToEndTest, EachPageKeepsThePaperItWasPrintedOn) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
  const Paper papers[] = {
      {0, 0, 0, 0, 0, 21000, 29700, 2480, 3508}, // the printer's default: A4
      {DM_PAPERSIZE | DM_ORIENTATION, DMPAPER_LETTER, DMORIENT_LANDSCAPE, 0, 0, 27940, 21590, 3300,
       2550},
      {DM_PAPERSIZE | DM_ORIENTATION | DM_PAPERWIDTH | DM_PAPERLENGTH, DMPAPER_USER,
       DMORIENT_PORTRAIT, 1000, 1500, 10000, 15000, 1181, 1772},
  };
  for (const char *version : {"2 5 0", "2 4 0", "1 4 10"}) {
    SCOPED_TRACE(version);
    ResetSpool();
    std::ofstream(machine.file("version")) << version << "\n";
    HDC dc = CreateDCA(nullptr, "Quenlith", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), "Papers", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    for (const Paper &paper : papers) {
      // The first paper has no fields, so no ResetDCA runs and the page uses the printer's
      // default, A4.
      if (paper.fields) {
        const DEVMODEA mode = ModeOf(paper);
        ASSERT_EQ(ResetDCA(dc, &mode), dc);
      }
      EXPECT_EQ(GetDeviceCaps(dc, HORZRES), paper.pixelsWide);
      EXPECT_EQ(GetDeviceCaps(dc, VERTRES), paper.pixelsHigh);
      ASSERT_GT(StartPage(dc), 0);
      const DEVMODEA mode = ModeOf(papers[1]);
      // A reset inside a page is refused. The header check later shows the current page keeps its
      // own paper, for example page 1 stays A4 and not Letter.
      EXPECT_EQ(ResetDCA(dc, &mode), nullptr); // not inside a page
      Rectangle(dc, 10, 10, paper.pixelsWide - 10, paper.pixelsHigh - 10);
      ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    ASSERT_EQ(ScanForPrintedJobs(), 1);
    const std::vector<Bytes> pages = JobPages(S + "1.dat");
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const ENHMETAHEADER h = HeaderOf(pages[i]);
      EXPECT_EQ(h.rclFrame.right - h.rclFrame.left, papers[i].frameWidth) << "page " << i + 1;
      EXPECT_EQ(h.rclFrame.bottom - h.rclFrame.top, papers[i].frameHeight) << "page " << i + 1;
      EXPECT_EQ(h.szlDevice.cx, papers[i].pixelsWide) << "page " << i + 1;
      EXPECT_EQ(h.szlDevice.cy, papers[i].pixelsHigh) << "page " << i + 1;
      EXPECT_TRUE(Holds(RecordTypes(pages[i]), EMR_RECTANGLE)) << "page " << i + 1;
    }
  }
}

TEST_F(EndToEndTest, DocumentPropertiesGivesThePrintersDeviceMode) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Quenlith"), &printer, nullptr));
  // With no buffers and mode 0, the call returns the size of the device mode it would write.
  EXPECT_EQ(DocumentPropertiesA(nullptr, printer, nullptr, nullptr, nullptr, 0),
            LONG(sizeof(DEVMODEA)));
  DEVMODEA in = ModeOf(Paper{DM_ORIENTATION, 0, DMORIENT_LANDSCAPE, 0, 0, 0, 0, 0, 0});
  DEVMODEA out{};
  // The input supplies only the orientation. The printer's defaults fill the rest, so the paper
  // stays A4 and the device name is the printer's.
  EXPECT_EQ(DocumentPropertiesA(nullptr, printer, nullptr, &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER),
            1);
  EXPECT_EQ(out.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_STREQ(reinterpret_cast<const char *>(out.dmDeviceName), "Quenlith");
  ClosePrinter(printer);
  EXPECT_LT(DocumentPropertiesA(nullptr, nullptr, const_cast<LPSTR>("Nobody"), &out, nullptr,
                                DM_OUT_BUFFER),
            0);
}
