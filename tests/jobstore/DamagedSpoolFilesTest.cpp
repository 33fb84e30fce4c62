// What a scan makes of spool files it cannot read whole: a job holds the
// complete pages that could be read, a spool file whose pages are not all in
// a job is kept under a name that says why, and no job without pages is
// listed.
#include "engine/jobstore/JobStoreExports.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/vcl/SysUtils.h"
#include "tests/jobstore/SpoolFixture.h"
#include <fstream>
#include <unistd.h>

namespace {

struct DamagedSpoolFilesTest : JobFixture {
  // Emulates the Windows family of the version text ("2 4 0" is NT 4).
  void SetVersion(const char *version) {
    std::ofstream(machine.file("version")) << version << "\n";
  }
  // The pages of job n, or none when it does not open.
  std::vector<Bytes> JobPages(int n, std::string *name = nullptr) {
    TSpoolFile job;
    std::vector<Bytes> pages;
    if (!job.Open(S + std::to_string(n) + ".dat"))
      return pages;
    if (name)
      *name = FieldText(job.Header.DocumentName, 256);
    for (int i = 1; i <= job.PageCount(); ++i) {
      std::string f;
      job.ExtractPage(i, true, f);
      pages.push_back(ReadHostFile(ql::ToHostPath(f)));
      DeleteFile(f);
    }
    return pages;
  }
};

// A page whose metafile does not load: a record size that is no multiple
// of 4, behind an intact header.
Bytes BrokenEmf(unsigned seed) {
  Bytes b = MakeEmf(40, seed);
  PutI32(b, 108 + 4, 6);
  return b;
}

// The start of an XPS document as a printer driver of that kind spools it.
Bytes XpsDocument() {
  Bytes b = {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0};
  const std::string entry = "[Content_Types].xml<Types/>";
  b.insert(b.end(), entry.begin(), entry.end());
  b.resize(600, 0x41);
  return b;
}

} // namespace

TEST_F(DamagedSpoolFilesTest, CutSpoolFileGivesAJobOfItsCompletePagesAndIsKept) {
  const std::vector<Bytes> pages{MakeEmf(3000, 1), MakeEmf(500, 2), MakeEmf(4000, 3)};
  struct Case {
    const char *version;
    Bytes spool;
  } cases[] = {{"2 4 0", MakeNTSpool("C:\\Docs\\Cut.doc", pages)},
               {"2 5 0", Make2kSpool("C:\\Docs\\Cut.doc", pages)}};
  for (Case &c : cases) {
    ResetSpool();
    SetVersion(c.version);
    c.spool.resize(c.spool.size() - 2000); // inside the last page
    WriteHostFile(Host("00007.SPL"), c.spool);
    EXPECT_EQ(ScanForPrintedJobs(), 1) << c.version;
    EXPECT_EQ(SpoolFiles(), (std::vector<std::string>{"1.dat", "incomplete_1.spool"})) << c.version;
    EXPECT_TRUE(ReadHostFile(Host("incomplete_1.spool")) == c.spool) << c.version;
    std::int32_t count = 0;
    unsigned char name[256] = {};
    EXPECT_EQ(ExtractPrintedJobInfo(&count, name, 255, (S + "1.dat").c_str()), 0) << c.version;
    EXPECT_EQ(count, 2) << c.version;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "Cut.doc") << c.version;
    const std::vector<Bytes> kept = JobPages(1);
    ASSERT_EQ(kept.size(), 2u) << c.version;
    EXPECT_TRUE(kept[0] == pages[0] && kept[1] == pages[1]) << c.version;
    // The kept file is not taken again.
    EXPECT_EQ(ScanForPrintedJobs(), 0) << c.version;
    EXPECT_EQ(GetPrintedJobCount(), 1) << c.version;
  }
}

TEST_F(DamagedSpoolFilesTest, SpoolFileWithoutAReadablePageIsKeptAndGivesNoJob) {
  Bytes cutInFirstPage = Make2kSpool("a", {MakeEmf(3000, 1)});
  cutInFirstPage.resize(cutInFirstPage.size() - 1000);
  Bytes noMetafile = SpoolHeader("Empty.doc", 0x68);
  AppendRecord(noMetafile, 0x03, Bytes(500, 0x33));
  Bytes nineXWithoutPages(8, 0);
  Append9xRecord(nineXWithoutPages, "STD", [] {
    Bytes b(4, 0);
    PutI32(b, 0, 12);
    const Bytes text = TextBytes("Gone.doc");
    b.insert(b.end(), text.begin(), text.end());
    return b;
  }());
  Append9xRecord(nineXWithoutPages, "FTM", TextBytes(S + "missing.emf"));
  struct Case {
    const char *what, *version;
    Bytes spool;
    const char *keptAs;
  } cases[] = {
      {"XPS document", "2 5 0", XpsDocument(), "unreadable_1.xps"},
      {"XPS document on NT 4", "2 4 0", XpsDocument(), "unreadable_1.xps"},
      {"XPS document on 9x", "1 4 10", XpsDocument(), "unreadable_1.xps"},
      {"another version", "2 5 0", SpoolHeader("a", 0x68, 0x00020000), "unreadable_1.spool"},
      {"cut inside its only page", "2 5 0", cutInFirstPage, "unreadable_1.spool"},
      {"no metafile at all", "2 5 0", noMetafile, "unreadable_1.spool"},
      {"only a broken page", "2 4 0", MakeNTSpool("a", {BrokenEmf(1)}), "unreadable_1.spool"},
      {"9x without a page file", "1 4 10", nineXWithoutPages, "unreadable_1.spool"},
  };
  for (const Case &c : cases) {
    ResetSpool();
    SetVersion(c.version);
    WriteHostFile(Host("00003.SPL"), c.spool);
    EXPECT_EQ(ScanForPrintedJobs(), 1) << c.what;
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{c.keptAs}) << c.what;
    EXPECT_TRUE(ReadHostFile(Host(c.keptAs)) == c.spool) << c.what;
    EXPECT_EQ(GetPrintedJobCount(), 0) << c.what;
    EXPECT_EQ(GetPrintedJobs(nullptr, 0), 1) << c.what;
  }
  // Kept files are numbered on.
  ResetSpool();
  WriteHostFile(Host("a.spl"), XpsDocument());
  EXPECT_EQ(ScanForPrintedJobs(), 1);
  WriteHostFile(Host("b.spl"), XpsDocument());
  EXPECT_EQ(ScanForPrintedJobs(), 1);
  EXPECT_EQ(SpoolFiles(), (std::vector<std::string>{"unreadable_1.xps", "unreadable_2.xps"}));
}

TEST_F(DamagedSpoolFilesTest, PageWhoseMetafileDoesNotLoadIsNotStored) {
  const Bytes good1 = MakeEmf(300, 1), good2 = MakeEmf(200, 3);
  struct Case {
    const char *version;
    Bytes spool;
  } cases[] = {{"2 4 0", MakeNTSpool("Mixed.doc", {good1, BrokenEmf(2), good2})},
               {"2 5 0", Make2kSpool("Mixed.doc", {good1, BrokenEmf(2), good2})}};
  for (const Case &c : cases) {
    ResetSpool();
    SetVersion(c.version);
    WriteHostFile(Host("00004.SPL"), c.spool);
    EXPECT_EQ(ScanForPrintedJobs(), 1) << c.version;
    EXPECT_EQ(SpoolFiles(), (std::vector<std::string>{"1.dat", "incomplete_1.spool"})) << c.version;
    std::string name;
    const std::vector<Bytes> kept = JobPages(1, &name);
    EXPECT_EQ(name, "Mixed.doc") << c.version;
    ASSERT_EQ(kept.size(), 2u) << c.version;
    EXPECT_TRUE(kept[0] == good1 && kept[1] == good2) << c.version;
  }
  // On 9x the page file that does not load stays where the spooler left it.
  ResetSpool();
  SetVersion("1 4 10");
  WriteHostFile(Host("p1.emf"), good1);
  WriteHostFile(Host("p2.emf"), BrokenEmf(2));
  Bytes nineX(8, 0);
  Append9xRecord(nineX, "FTM", TextBytes(S + "p1.emf"));
  Append9xRecord(nineX, "FTM", TextBytes(S + "p2.emf"));
  WriteHostFile(Host("00005.SPL"), nineX);
  EXPECT_EQ(ScanForPrintedJobs(), 1);
  EXPECT_EQ(SpoolFiles(), (std::vector<std::string>{"1.dat", "incomplete_1.spool", "p2.emf"}));
  const std::vector<Bytes> kept = JobPages(1);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0] == good1);
}

// A page record larger than a job file can hold (its offsets and sizes are
// 32-bit) is passed over without being copied; the pages before it stay.
TEST_F(DamagedSpoolFilesTest, PageLargerThanAJobFileCanHoldIsRefusedNotCut) {
  SetVersion("2 4 0");
  const Bytes good = MakeEmf(300, 1);
  Bytes spool = MakeNTSpool("Huge.doc", {good});
  AppendI32(spool, 0x0C);
  AppendI32(spool, std::int32_t(0x80000000u)); // 2 GiB of page data follow
  WriteHostFile(Host("00006.SPL"), spool);
  const off_t hugeEnd = off_t(spool.size()) + off_t(0x80000000u);
  ASSERT_EQ(truncate(Host("00006.SPL").c_str(), hugeEnd), 0); // a sparse file
  EXPECT_EQ(ScanForPrintedJobs(), 1);
  EXPECT_EQ(SpoolFiles(), (std::vector<std::string>{"1.dat", "incomplete_1.spool"}));
  const std::vector<Bytes> kept = JobPages(1);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0] == good);
}
