/*
 * Checks the printer device context and the spool files it writes in each layout. The fixture adds
 * a local printer that keeps printed jobs and spools into C:\Product\Spool; Print runs CreateDC,
 * StartDoc, one drawn page after another and EndDoc, or stops before EndDoc when the caller keeps
 * the DC. ReadHost and At read a spool file through its host path and pull 32-bit values from it,
 * so each test walks the records: a header, then typed and sized records whose layout a version
 * file in the machine folder selects. Further tests cover holding, aborting, cancelling and
 * abandoning a job, device capabilities, and a printer that does not keep printed jobs.
 */
#include "platform/spooler/PrinterDc.h"
#include "platform/base/WinNls.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/spooler/WinSpool.h"
#include "tests/support/PrintOnPapers.h"
#include "tests/support/TempMachine.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

std::vector<BYTE> ReadHost(const std::string &windowsPath) {
  std::ifstream in(ql::ToHostPath(windowsPath), std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns 0 when the four bytes would run past the end, so a walk over short data reads zero
// instead of out of bounds.
DWORD At(const std::vector<BYTE> &d, size_t offset) {
  DWORD v = 0;
  if (offset + 4 <= d.size())
    std::memcpy(&v, d.data() + offset, 4);
  return v;
}

// A page is a whole enhanced metafile: header record, signature, size.
void ExpectMetafile(const std::vector<BYTE> &page) {
  // At least this long so every offset read below, including the last 20-byte record, lies inside
  // the page.
  ASSERT_GE(page.size(), 88u + 20u);
  EXPECT_EQ(At(page, 0), 1u);
  EXPECT_EQ(At(page, 40), 0x464D4520u);
  // The size in the header must equal the page's length, so the bytes are one whole metafile.
  EXPECT_EQ(At(page, 48), DWORD(page.size()));
  EXPECT_EQ(At(page, page.size() - 20), 14u); // ends with EMR_EOF
}

class PrinterDcTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Zero is success; the folders are then made at the Windows path the printer was given.
    ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", "C:\\Product\\Spool", true), 0u);
    CreateDirectoryA("C:\\Product", nullptr);
    CreateDirectoryA("C:\\Product\\Spool", nullptr);
  }
  // Prints a document of pages pages, each with a filled rectangle.
  int Print(const char *document, int pages, HDC *keep = nullptr) {
    // The name is given in another case than the one added, so printer lookup ignores case.
    HDC dc = CreateDCA("WINSPOOL", "quenlith", nullptr, nullptr);
    EXPECT_NE(dc, nullptr);
    DOCINFOA info{sizeof(DOCINFOA), document, nullptr, nullptr, 0};
    int job = StartDocA(dc, &info);
    EXPECT_GT(job, 0);
    for (int p = 0; p < pages; ++p) {
      EXPECT_GT(StartPage(dc), 0);
      // The width grows with the page number so that each page's metafile differs.
      PatBlt(dc, 10, 10, 90 + p, 40, PATCOPY);
      SetBkColor(dc, RGB(0, 0, BYTE(p)));
      EXPECT_GT(EndPage(dc), 0);
    }
    // Returns with the document unfinished, so the caller ends, aborts or deletes the DC.
    if (keep) {
      *keep = dc;
      return job;
    }
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    return job;
  }
  std::string SpoolName(int job, const char *ext) {
    char name[32];
    // The job number is zero-padded to five digits: job 7 with "SPL" gives
    // C:\Product\Spool\00007.SPL.
    std::snprintf(name, sizeof name, "C:\\Product\\Spool\\%05d.%s", job, ext);
    return name;
  }
  TempMachine machine;
};

TEST_F(PrinterDcTest, Windows2000LayoutHoldsEachPageAsMetafileData) {
  int job = Print("C:\\Docs\\Plan.doc", 2);
  std::vector<BYTE> spool = ReadHost(SpoolName(job, "SPL"));
  ASSERT_GE(spool.size(), 16u);
  EXPECT_EQ(At(spool, 0), 0x00010000u);
  // The header's size is at offset 4 and the document name's offset at 8; the name is UTF-16 with
  // the low byte first.
  DWORD headerSize = At(spool, 4), nameOffset = At(spool, 8);
  std::u16string name;
  // Stops at a NUL character or at the end of the header, whichever comes first.
  for (size_t i = nameOffset; i + 1 < headerSize && (spool[i] || spool[i + 1]); i += 2)
    name += char16_t(spool[i] | (spool[i + 1] << 8));
  EXPECT_EQ(ql::WideToAnsi(name), "C:\\Docs\\Plan.doc");
  size_t pos = headerSize, pageStart = 0;
  int pages = 0;
  while (pos + 8 <= spool.size()) {
    DWORD type = At(spool, pos), size = At(spool, pos + 4);
    // Each record's size must fit in the file before the record is used.
    ASSERT_LE(pos + 8 + size, spool.size());
    // A page record holds a metafile after its 8-byte type and size; any other record must be type
    // 0xD and hold the distance back to the page record before it.
    if (type == 0xC) {
      pageStart = pos;
      ExpectMetafile(
          std::vector<BYTE>(spool.begin() + long(pos) + 8, spool.begin() + long(pos + 8 + size)));
      ++pages;
    } else {
      EXPECT_EQ(type, 0xDu);
      EXPECT_EQ(At(spool, pos + 8), DWORD(pos - pageStart)); // points back at its page
    }
    pos += 8 + size;
  }
  // The records must end exactly at the end of the file, with nothing left over.
  EXPECT_EQ(pos, spool.size());
  EXPECT_EQ(pages, 2);
  EXPECT_FALSE(ReadHost(SpoolName(job, "SHD")).empty());
  auto jobs = ql::spool::Jobs("Quenlith");
  ASSERT_EQ(jobs.size(), 1u);
  // The job stays listed as printed because the printer keeps printed jobs.
  EXPECT_EQ(jobs[0].status, DWORD(JOB_STATUS_PRINTED));
  EXPECT_EQ(jobs[0].pages, 2u);
  EXPECT_EQ(jobs[0].document, "C:\\Docs\\Plan.doc");
}

TEST_F(PrinterDcTest, Nt4LayoutHasADeviceModeThenOneRecordPerPage) {
  // The version file selects the older layout this test's name gives.
  std::ofstream(machine.file("version")) << "2 4 0\n";
  int job = Print("Notes.txt", 3);
  std::vector<BYTE> spool = ReadHost(SpoolName(job, "SPL"));
  // The first record starts at the header size held at offset 4.
  size_t pos = At(spool, 4);
  ASSERT_EQ(At(spool, pos), 3u); // device mode first
  // Skips the device mode record: 8 bytes of type and size plus its contents.
  pos += 8 + At(spool, pos + 4);
  int pages = 0;
  while (pos + 8 <= spool.size()) {
    EXPECT_EQ(At(spool, pos), 1u);
    DWORD size = At(spool, pos + 4);
    ExpectMetafile(
        std::vector<BYTE>(spool.begin() + long(pos) + 8, spool.begin() + long(pos + 8 + size)));
    pos += 8 + size;
    ++pages;
  }
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(pos, spool.size());
}

// ResetDC before a page sets its paper; the spool file tells each paper
// once, before the first page on it.
TEST_F(PrinterDcTest, Nt4LayoutTellsEachPaperOnce) {
  std::ofstream(machine.file("version")) << "2 4 0\n";
  const int job = PrintOnPapers("Quenlith", "Papers.doc",
                                {PaperMode(DMPAPER_LETTER, DMORIENT_PORTRAIT),
                                 PaperMode(DMPAPER_LETTER, DMORIENT_PORTRAIT),
                                 PaperMode(DMPAPER_LETTER, DMORIENT_LANDSCAPE)});
  ASSERT_GT(job, 0);
  const std::vector<BYTE> spool = ReadHost(SpoolName(job, "SPL"));
  std::vector<DWORD> records;
  for (size_t pos = At(spool, 4); pos + 8 <= spool.size(); pos += 8 + At(spool, pos + 4))
    records.push_back(At(spool, pos));
  // The first paper is told before page 1, the second page repeats it and gets none, and the
  // change to landscape adds one before page 3: 3, 1, 1, 3, 1.
  EXPECT_EQ(records, (std::vector<DWORD>{3, 1, 1, 3, 1}));
}

TEST_F(PrinterDcTest, Win9xLayoutNamesPageFilesInThePageFolder) {
  std::ofstream(machine.file("version")) << "1 4 10\n";
  int job = Print("Letter.doc", 2);
  std::vector<BYTE> spool = ReadHost(SpoolName(job, "SPL"));
  EXPECT_TRUE(ReadHost(SpoolName(job, "SHD")).empty()); // no companion on 9x
  // This layout has an 8-byte header, and each record's size counts its own 8 bytes, hence pos +=
  // size below.
  size_t pos = 8;
  std::string document;
  std::vector<std::string> pageFiles;
  while (pos + 8 <= spool.size()) {
    DWORD size = At(spool, pos + 4);
    // A size under 8 would stop pos from advancing past the record.
    ASSERT_GE(size, 8u);
    std::string tag(reinterpret_cast<const char *>(&spool[pos]), 3);
    if (tag == "STD")
      document = reinterpret_cast<const char *>(&spool[pos + At(spool, pos + 8)]);
    else if (tag == "FTM")
      pageFiles.push_back(reinterpret_cast<const char *>(&spool[pos + 8]));
    else
      EXPECT_EQ(spool[pos], 5); // the device mode
    pos += size;
  }
  EXPECT_EQ(document, "Letter.doc");
  ASSERT_EQ(pageFiles.size(), 2u);
  for (const auto &file : pageFiles) {
    // rfind with position 0 is a prefix test: each page file lies in the page folder.
    EXPECT_EQ(file.rfind(ql::spool::Win9xPageFolder(), 0), 0u) << file;
    ExpectMetafile(ReadHost(file));
  }
}

TEST_F(PrinterDcTest, TheSpoolFileIsHeldUntilEndDocAndAbortLeavesNothing) {
  HDC dc = nullptr;
  int job = Print("Held.doc", 1, &dc);
  std::string spool = SpoolName(job, "SPL");
  // Until EndDoc the spool file has its unfinished name, and is held.
  EXPECT_EQ(GetFileAttributesA(spool.c_str()), INVALID_FILE_ATTRIBUTES);
  // The unfinished TMP file is held exclusively, so even a read-only open fails with a sharing
  // violation.
  HANDLE probe = CreateFileA(SpoolName(job, "TMP").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(probe, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(ql::spool::Jobs("Quenlith")[0].status, DWORD(JOB_STATUS_SPOOLING));
  // The companion is there from the start, so it never trails the spool file.
  EXPECT_NE(GetFileAttributesA(SpoolName(job, "SHD").c_str()), INVALID_FILE_ATTRIBUTES);
  // Aborting removes the unfinished file, the companion and the queue entry.
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_EQ(GetFileAttributesA(spool.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(SpoolName(job, "TMP").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(SpoolName(job, "SHD").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(ql::spool::Jobs("Quenlith").empty());
  // The DC has no document once aborted, so page calls fail.
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  DeleteDC(dc);
  // An unknown printer gives no DC and sets the last error.
  EXPECT_EQ(CreateDCA(nullptr, "No such printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(PrinterDcTest, AJobCancelledWhileSpoolingGoesAtEndDoc) {
  HDC dc = nullptr;
  int job = Print("Cancelled.doc", 1, &dc);
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Quenlith"), &printer, nullptr));
  // Cancelling during spooling only marks the job; it is removed when EndDoc comes.
  ASSERT_TRUE(SetJobA(printer, DWORD(job), 0, nullptr, JOB_CONTROL_CANCEL));
  ClosePrinter(printer);
  EXPECT_EQ(ql::spool::Jobs("Quenlith")[0].status,
            DWORD(JOB_STATUS_SPOOLING | JOB_STATUS_DELETING));
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_TRUE(ql::spool::Jobs("Quenlith").empty());
  EXPECT_EQ(GetFileAttributesA(SpoolName(job, "SPL").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(SpoolName(job, "SHD").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PrinterDcTest, ADocumentAbortedOnADcKeepsTheEarlierDocumentsPageFiles) {
  std::ofstream(machine.file("version")) << "1 4 10\n";
  // The driver name may be null; the device name alone picks the printer.
  HDC dc = CreateDCA(nullptr, "Quenlith", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA first{sizeof(DOCINFOA), "First.doc", nullptr, nullptr, 0};
  const int job = StartDocA(dc, &first);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  std::vector<BYTE> spool = ReadHost(SpoolName(job, "SPL"));
  std::string pageFile;
  // Stops on a size under 8, which would otherwise loop forever on a zero size.
  for (size_t pos = 8; pos + 8 <= spool.size() && At(spool, pos + 4) >= 8;
       pos += At(spool, pos + 4))
    if (std::memcmp(&spool[pos], "FTM", 3) == 0)
      pageFile = reinterpret_cast<const char *>(&spool[pos + 8]);
  ASSERT_FALSE(pageFile.empty());

  DOCINFOA second{sizeof(DOCINFOA), "Second.doc", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &second), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  // Aborting the second document must leave the first job's page file, which the first spool file
  // still names.
  EXPECT_GT(AbortDoc(dc), 0);
  DeleteDC(dc);
  // The first job still has its page, waiting for the reader.
  ExpectMetafile(ReadHost(pageFile));
}

TEST_F(PrinterDcTest, TheDcDescribesAPrinterPage) {
  HDC dc = CreateDCA(nullptr, "Quenlith", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), 2); // a raster printer
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), ql::spool::kPrinterDpi);
  // Without a device mode the page is A4: 210 mm wide, with HORZRES giving that width in pixels.
  EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 210); // A4 unless the device mode says otherwise
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2480);
  DeleteDC(dc);
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_PAPERSIZE | DM_ORIENTATION; // the fields a device mode carries
  mode.dmPaperSize = DMPAPER_LETTER;
  mode.dmOrientation = DMORIENT_LANDSCAPE;
  dc = CreateDCA(nullptr, "Quenlith", nullptr, &mode);
  // Letter in landscape puts the long side across: 279 by 216 mm.
  EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 279);
  EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), 216);
  DeleteDC(dc);
}

TEST_F(PrinterDcTest, ADcDeletedMidDocumentAbandonsItsJob) {
  HDC dc = nullptr;
  int job = Print("Dropped.doc", 1, &dc);
  DeleteDC(dc);
  // Creating a DC for the printer notices the deleted one and abandons its job, removing the spool
  // file and queue entry.
  HDC next = CreateDCA(nullptr, "Quenlith", nullptr, nullptr); // notices the deleted DC
  EXPECT_EQ(StartPage(next), SP_ERROR);                        // no document on the new DC
  EXPECT_EQ(GetFileAttributesA(SpoolName(job, "SPL").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(ql::spool::Jobs("Quenlith").empty());
  DeleteDC(next);
}

TEST_F(PrinterDcTest, WithoutKeepPrintedTheJobLeavesTheQueueAndTheFileStays) {
  // An empty spool folder leaves the printer on its own PrinterSpoolFolder; false means printed
  // jobs are not kept.
  ASSERT_EQ(ql::spool::AddLocalPrinter("Plain", "", false), 0u);
  HDC dc = CreateDCA(nullptr, "Plain", nullptr, nullptr);
  DOCINFOA info{sizeof(DOCINFOA), "x", nullptr, nullptr, 0};
  int job = StartDocA(dc, &info);
  StartPage(dc);
  EndPage(dc);
  EndDoc(dc);
  DeleteDC(dc);
  EXPECT_TRUE(ql::spool::Jobs("Plain").empty());
  char name[64];
  std::snprintf(name, sizeof name, "%05d.SPL", job);
  // The job has left the queue but its spool file is still in the printer's folder.
  EXPECT_FALSE(ReadHost(ql::spool::PrinterSpoolFolder("Plain") + name).empty());
}

} // namespace
