// Documents printed through the platform come back through the job store as
// the jobs the product serves.
#include "engine/jobstore/JobStoreExports.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/gdi/EmfFormat.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/spooler/WinSpool.h"
#include "tests/jobstore/SpoolFixtures.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <sys/wait.h>

namespace {

// The record types of a metafile, in order.
std::vector<std::int32_t> RecordTypes(const Bytes &emf) {
  std::vector<std::int32_t> types;
  for (std::size_t at = 0; at + 8 <= emf.size();) {
    const std::size_t size = std::size_t(std::uint32_t(I32(emf, at + 4)));
    types.push_back(I32(emf, at));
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
    return job.Open(jobFile) ? FieldText(job.Header.DocumentName, 256) : "<no job>";
  }
};

// Each page draws something different with several kinds of drawing, so a
// page swapped, lost or cut short shows.
void PrintDocument(const char *document, int pages) {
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
    const std::vector<Bytes> recorded = PagesOfSpoolFile(ReadHostFile(Host(spools[0])), c.nineX);
    ASSERT_EQ(recorded.size(), 3u);

    ASSERT_EQ(ScanForPrintedJobs(), 1);
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"1.dat"});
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

int RunQlprint(const std::string &args, std::string &text) {
  const std::string command = std::string(QLPRINT_PATH) + " " + args + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return -1;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe))
    text += buffer;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MakeMetafile(const std::string &host, int shade) {
  RECT frame{0, 0, 21000, 29700};
  HDC dc = CreateEnhMetaFileA(nullptr, host.c_str(), &frame, nullptr);
  ASSERT_NE(dc, nullptr);
  Rectangle(dc, 10, 10, 200 + shade, 300);
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

} // namespace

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
  ASSERT_EQ(ExtractPrintedJobInfo(&pages, name, 255, (S + "1.dat").c_str()), 0);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "page1.emf");
  for (const Bytes &page : JobPages(S + "1.dat"))
    EXPECT_TRUE(Holds(RecordTypes(page), EMR_RECTANGLE));

  ASSERT_EQ(ql::spool::Jobs("Quenlith").size(), 2u);
  CleanPrintQueue();
  const auto jobs = ql::spool::Jobs("Quenlith");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, JOB_STATUS_PRINTED | JOB_STATUS_DELETING);
  EXPECT_EQ(jobs[0].document, "leaving");
}
#endif
