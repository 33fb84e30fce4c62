// Documents printed through the printer DC in each family's spool layout
// come back through that family's reader as jobs with the same pages.
#include "engine/jobstore/JobStoreExports.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/spooler/WinSpool.h"
#include "tests/jobstore/SpoolFixture.h"
#include "tests/support/PrintOnPapers.h"
#include <cstring>

namespace {

struct PrintRoundTripTest : JobFixture {
  // Prints a document with the given page count through a printer DC for Quenlith. The spool
  // layout it leaves depends on the machine version written beforehand. A failing ASSERT here only
  // leaves the helper, so callers still check the spool files that follow.
  void PrintDocument(const char *document, int pages) {
    HDC dc = CreateDCA("WINSPOOL", "Quenlith", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), document, nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    for (int i = 0; i < pages; ++i) {
      ASSERT_GT(StartPage(dc), 0);
      // The rectangle moves and grows with the page index, so no two pages give the same metafile
      // bytes.
      PatBlt(dc, 100 + 50 * i, 100, 300, 200 + 10 * i, BLACKNESS);
      ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
  }
};

} // namespace

TEST_F(PrintRoundTripTest, EachFamilyLayoutReadsBackByteForByte) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
  // The first number of each version picks the family: 2 for the NT layouts and 1 for 9x, as nineX
  // reads it below.
  for (const char *version : {"2 4 0", "2 5 0", "1 4 10"}) {
    SCOPED_TRACE(version);
    ResetSpool();
    std::ofstream(machine.file("version")) << version << "\n";
    const bool nineX = version[0] == '1';
    PrintDocument("C:\\Docs\\Letter.doc", 2);
    const std::vector<std::string> spools = SpoolFilesEnding(".spl");
    ASSERT_EQ(spools.size(), 1u);
    // The pages are taken from the .spl before scanning, because the scan removes it together with
    // its .shd file.
    const std::vector<Bytes> recorded = PagesOfSpoolFile(ReadHostFile(Host(spools[0])), nineX);
    ASSERT_EQ(recorded.size(), 2u);

    // The scan turns the single spool file into job 1.dat and returns how many jobs it made.
    EXPECT_EQ(ScanForPrintedJobs(), 1);
    EXPECT_EQ(SpoolFilesEnding(".spl").size(), 0u);
    EXPECT_EQ(SpoolFilesEnding(".shd").size(), 0u);
    TSpoolFile job;
    ASSERT_TRUE(job.Open(S + "1.dat"));
    // Only the file-name part of the printed document's path is stored in the job header.
    EXPECT_EQ(FieldText(job.Header.DocumentName, 256), "Letter.doc");
    ASSERT_EQ(job.PageCount(), 2);
    for (int i = 1; i <= 2; ++i) {
      std::string page;
      job.ExtractPage(i, true, page);
      const Bytes bytes = ReadHostFile(ql::ToHostPath(page));
      EXPECT_TRUE(bytes == recorded[std::size_t(i - 1)]) << "page " << i;
      // Ensures the reads at offsets 0 and 40 below stay inside the page file.
      ASSERT_GE(bytes.size(), 88u);
      EXPECT_EQ(I32(bytes, 0), 1);           // a metafile header
      EXPECT_EQ(I32(bytes, 40), 0x464D4520); // " EMF"
    }
    job.Close();
    if (nineX) { // the 9x page files were taken into the job
      for (const Bytes &page : recorded)
        EXPECT_FALSE(page.empty());
    }
  }
}

TEST_F(PrintRoundTripTest, PrintedJobIsScannedAndItsQueueEntryCleaned) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
  PrintDocument("Two pages.txt", 2);
  // A printed queue entry that is already being deleted, which CleanPrintQueue has to leave in
  // place.
  ql::spool::AddJob("Quenlith", "going", JOB_STATUS_PRINTED | JOB_STATUS_DELETING);
  EXPECT_EQ(ScanForPrintedJobs(), 1);
  std::int32_t pages = 0;
  unsigned char name[256];
  // Returns 0 on success and reports the job's page count. The name length passed is one less than
  // the buffer.
  EXPECT_EQ(ExtractPrintedJobInfo(&pages, name, 255, (S + "1.dat").c_str()), 0);
  EXPECT_EQ(pages, 2);
  CleanPrintQueue();
  const auto jobs = ql::spool::Jobs("Quenlith");
  // The printed document's own queue entry is gone; only the already-deleting one remains.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, JOB_STATUS_PRINTED | JOB_STATUS_DELETING);
}

// The paper of every page is told in the spool file; a scan takes the
// spool file whole into a job and keeps nothing back.
TEST_F(PrintRoundTripTest, PagesOnTheirOwnPaperGiveACompleteJobAndNoSpoolFileIsLeft) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
  // Three pages, the third on another paper size and orientation, so the spool file carries a
  // paper change between pages.
  const std::vector<DEVMODEA> papers{PaperMode(DMPAPER_LETTER, DMORIENT_PORTRAIT),
                                     PaperMode(DMPAPER_LETTER, DMORIENT_PORTRAIT),
                                     PaperMode(DMPAPER_A4, DMORIENT_LANDSCAPE)};
  for (const char *version : {"2 4 0", "2 5 0", "1 4 10"}) {
    SCOPED_TRACE(version);
    ResetSpool();
    std::ofstream(machine.file("version")) << version << "\n";
    ASSERT_GT(PrintOnPapers("Quenlith", "Papers.doc", papers), 0);
    EXPECT_EQ(ScanForPrintedJobs(), 1);
    // Only 1.dat is present: no incomplete or unreadable copy of the spool file is kept beside the
    // job.
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"1.dat"});
    std::int32_t pages = 0;
    unsigned char name[256];
    EXPECT_EQ(ExtractPrintedJobInfo(&pages, name, 255, (S + "1.dat").c_str()), 0);
    EXPECT_EQ(pages, 3);
  }
}
