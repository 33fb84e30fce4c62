// Scans of one spool folder from several processes at once, and processes
// killed in the middle of making a job or printing a document.
#include "engine/jobstore/DeadFiles.h"
#include "engine/jobstore/JobStore.h"
#include "engine/jobstore/JobStoreExports.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/base/WinTime.h"
#include "platform/gdi/GdiDc.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/spooler/WinSpool.h"
#include "tests/jobstore/SpoolFixture.h"
#include <chrono>
#include <csignal>
#include <map>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

namespace {

struct ConcurrentScanTest : JobFixture {
  // Every page of every stored job, with the job that holds it.
  std::multimap<Bytes, std::string> StoredPages() {
    std::multimap<Bytes, std::string> pages;
    for (const std::string &name : SpoolFilesEnding(".dat")) {
      TSpoolFile job;
      EXPECT_TRUE(job.Open(S + name)) << name;
      for (int i = 1; i <= job.PageCount(); ++i) {
        std::string file;
        job.ExtractPage(i, true, file);
        pages.emplace(ReadHostFile(ql::ToHostPath(file)), name);
        DeleteFile(file);
      }
    }
    return pages;
  }
  // Moves a spool-folder file's write time back by the given minutes.
  void Age(const std::string &name, int minutes) { AgeHostFile(Host(name), minutes); }
  static void AgeHostFile(const std::string &hostPath, int minutes) {
    const time_t when = time(nullptr) - minutes * 60;
    struct utimbuf times {
      when, when
    };
    ASSERT_EQ(utime(hostPath.c_str(), &times), 0);
  }
  // The host paths of the 9x spooler's page metafiles.
  static std::vector<std::string> PageMetafiles() {
    std::vector<std::string> found;
    const std::string folder = ql::ToHostPath(ql::spool::Win9xPageFolder());
    for (const auto &e : std::filesystem::directory_iterator(folder))
      if (SameText(e.path().filename().string().substr(0, 3), "EMF"))
        found.push_back(e.path().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  // Starts a document and prints pages of it, leaving it open.
  static void Print(HDC dc, int pages) {
    DOCINFOA info{sizeof(DOCINFOA), "Printing.doc", nullptr, nullptr, 0};
    StartDocA(dc, &info);
    for (int i = 0; i < pages; ++i) {
      StartPage(dc);
      PatBlt(dc, 10, 10, 100, 100, BLACKNESS);
      EndPage(dc);
    }
  }
  static void Wait(pid_t child) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
};

} // namespace

TEST_F(ConcurrentScanTest, ScannersInSeveralProcessesPutEveryPageInExactlyOneJob) {
  constexpr int Files = 40, PagesPerFile = 3, Scanners = 4;
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    ResetSpool();
    std::map<Bytes, int> printed; // page -> its spool file
    for (int f = 0; f < Files; ++f) {
      std::vector<Bytes> pages;
      for (int p = 0; p < PagesPerFile; ++p)
        pages.push_back(MakeEmf(2000 + 40 * p, unsigned(f * PagesPerFile + p)));
      for (const Bytes &page : pages)
        printed[page] = f;
      WriteHostFile(Host("doc" + std::to_string(f) + ".spl"),
                    Make2kSpool("Doc" + std::to_string(f), pages));
    }
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int s = 0; s < Scanners; ++s) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(start[1]);
        char go = 0;
        (void)read(start[0], &go, 1); // all start together
        for (int round = 0; round < 3; ++round)
          ScanForPrintedJobs();
        _exit(0);
      }
      children.push_back(child);
    }
    close(start[0]);
    close(start[1]);
    for (pid_t child : children)
      Wait(child);

    const auto stored = StoredPages();
    EXPECT_EQ(stored.size(), printed.size());
    std::map<std::string, std::set<int>> filesOfJob;
    for (const auto &[page, file] : printed) {
      EXPECT_EQ(stored.count(page), 1u) << "page of doc" << file;
      auto found = stored.find(page);
      if (found != stored.end())
        filesOfJob[found->second].insert(file);
    }
    EXPECT_EQ(filesOfJob.size(), std::size_t(Files));
    for (const auto &[job, files] : filesOfJob)
      EXPECT_EQ(files.size(), 1u) << job << " holds pages of several documents";
    EXPECT_EQ(SpoolFilesEnding(".dat").size(), std::size_t(Files));
    EXPECT_TRUE(SpoolFilesEnding(".spl").empty());
    EXPECT_TRUE(SpoolFilesEnding(".tmp").empty());
  }
}

// A reader killed in the middle leaves no job; the spool file is read by
// the next scan, which also removes what the dead one left behind.
TEST_F(ConcurrentScanTest, AScanKilledWhileReadingLeavesNoJobAndTheNextScanMakesIt) {
  const std::vector<Bytes> pages = {MakeEmf(3000, 1), MakeEmf(5000, 2)};
  WriteHostFile(Host("c_1.spl"), Make2kSpool("Report.doc", pages));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // What a reader has made when it dies: a job begun, one page appended.
    TSpoolFile job;
    job.CreateNew(NextJobFileName());
    job.SetDocument("Report.doc", -1);
    WriteHostFile(Host("1_1.tmp"), pages[0]);
    job.AppendPageFile(S + "1_1.tmp");
    WriteHostFile(Host("1_2.tmp"), pages[1]);
    _exit(0); // no destructor runs, as in a kill
  }
  Wait(child);
  EXPECT_EQ(GetPrintedJobCount(), 1); // the spool file only
  EXPECT_TRUE(SpoolFilesEnding(".dat").empty());
  std::vector<std::string> left = SpoolFilesEnding(".tmp");
  EXPECT_FALSE(left.empty());
  // Files of a dead scan go once they have not been written for a while.
  for (const std::string &name : left)
    Age(name, int(DeadFileMinutes) + 1);
  WriteHostFile(Host("7save.tmp"), {1}); // fresh: may belong to a live one
  EXPECT_EQ(ScanForPrintedJobs(), 1);
  EXPECT_EQ(SpoolFilesEnding(".tmp"), std::vector<std::string>{"7save.tmp"});
  const auto stored = StoredPages();
  ASSERT_EQ(stored.size(), 2u);
  for (const Bytes &page : pages)
    EXPECT_EQ(stored.count(page), 1u);
}

// Killed while saving, a job is either complete under its name or not
// there at all: never a part of it reported as a job.
TEST_F(ConcurrentScanTest, AJobKilledWhileSavedIsNeverSeenHalfWritten) {
  const Bytes page = Pattern(48 << 20, 3);
  WriteHostFile(Host("big"), page);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TSpoolFile job;
    job.CreateNew(S + "1.dat");
    job.SetDocument("Big.doc", -1);
    job.AppendPageFile(S + "big");
    job.Save();
    job.Close();
    _exit(0);
  }
  // Kill it once the job's bytes are on their way to disk.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (bool writing = false; !writing && std::chrono::steady_clock::now() < deadline;) {
    for (const std::string &name : SpoolFiles()) {
      const bool job = name == "1.dat" || name.find("job.tmp") != std::string::npos;
      // The temporary file may be renamed between the listing and this look.
      std::error_code gone;
      const auto size = std::filesystem::file_size(Host(name), gone);
      writing = writing || (job && !gone && size > 0);
    }
  }
  kill(child, SIGKILL);
  Wait(child);
  const std::vector<std::string> jobs = SpoolFilesEnding(".dat");
  if (!jobs.empty()) {
    EXPECT_EQ(std::filesystem::file_size(Host("1.dat")), page.size() + 300u);
    return;
  }
  std::int32_t pages = -1;
  unsigned char name[256];
  EXPECT_EQ(ExtractPrintedJobInfo(&pages, name, 255, (S + "1.dat").c_str()), 300);
}

// A printing program killed before EndDoc leaves nothing a scan takes.
TEST_F(ConcurrentScanTest, ADocumentWhosePrintingWasKilledIsNotTaken) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
  for (const char *version : {"2 5 0", "2 4 0", "1 4 10"}) {
    SCOPED_TRACE(version);
    ResetSpool();
    std::ofstream(machine.file("version")) << version << "\n";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HDC dc = CreateDCA("WINSPOOL", "Quenlith", nullptr, nullptr);
      DOCINFOA info{sizeof(DOCINFOA), "Unfinished.doc", nullptr, nullptr, 0};
      StartDocA(dc, &info);
      for (int i = 0; i < 2; ++i) {
        StartPage(dc);
        PatBlt(dc, 10, 10, 100, 100, BLACKNESS);
        EndPage(dc);
      }
      _exit(0); // killed before EndDoc
    }
    Wait(child);
    EXPECT_TRUE(SpoolFilesEnding(".spl").empty());
    EXPECT_EQ(ScanForPrintedJobs(), 0);
    EXPECT_TRUE(SpoolFilesEnding(".dat").empty());
  }
}

// What killed conversions and prints leave (page files, unfinished spool
// files, their companions and queue entries) goes with the next scan once
// nothing has written it for a while; what live ones hold stays, however
// old it is.
TEST_F(ConcurrentScanTest, TheScanSweepsWhatKilledConversionsAndPrintsLeftAndNothingLive) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
  std::ofstream(machine.file("version")) << "2 5 0\n";
  WriteHostFile(Host("doc.spl"), Make2kSpool("Doc", {MakeEmf(3000, 1), MakeEmf(4000, 2)}));
  ASSERT_EQ(ScanForPrintedJobs(), 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed with its pages out, and in the middle of a document.
    TSpoolFile job;
    std::string page;
    if (job.Open(S + "1.dat")) {
      job.ExtractPage(1, true, page);
      job.ExtractPage(2, true, page);
    }
    Print(CreateDCA("WINSPOOL", "Quenlith", nullptr, nullptr), 1);
    _exit(0);
  }
  Wait(child);
  // The same, alive in this process.
  TSpoolFile live;
  ASSERT_TRUE(live.Open(S + "1.dat"));
  std::string livePage;
  live.ExtractPage(1, true, livePage);
  HDC dc = CreateDCA("WINSPOOL", "Quenlith", nullptr, nullptr);
  Print(dc, 1);
  WriteHostFile(Host("1234.pag"), {1}); // a page file of an earlier version
  // A print killed between its queue entry and its spool file.
  ASSERT_NE(ql::spool::AddJob("Quenlith", "Starting.doc", JOB_STATUS_SPOOLING), 0u);
  const std::vector<std::string> before = SpoolFiles();
  EXPECT_EQ(SpoolFilesEnding(".pag").size(), 4u);
  EXPECT_EQ(SpoolFilesEnding(".shd").size(), 2u);
  ASSERT_EQ(ql::spool::Jobs("Quenlith").size(), 3u);
  for (const std::string &name : before)
    Age(name, int(DeadFileMinutes) + 1);
  for (ql::spool::JobRecord entry : ql::spool::Jobs("Quenlith")) {
    FILETIME made{};
    SystemTimeToFileTime(&entry.submitted, &made);
    ULONGLONG value = (ULONGLONG(made.dwHighDateTime) << 32) | made.dwLowDateTime;
    value -= ULONGLONG(DeadFileMinutes + 1) * 60 * 10000000;
    made = FILETIME{DWORD(value), DWORD(value >> 32)};
    FileTimeToSystemTime(&made, &entry.submitted);
    ASSERT_TRUE(ql::spool::UpdateJob(entry));
  }

  EXPECT_EQ(ScanForPrintedJobs(), 0);
  // The live object's page file and the number file it holds.
  const std::string liveName = ExtractFileName(livePage);
  std::vector<std::string> kept{"1.dat", liveName,
                                liveName.substr(0, liveName.find('_')) + "pag.tmp"};
  const std::vector<ql::spool::JobRecord> queue = ql::spool::Jobs("Quenlith");
  ASSERT_EQ(queue.size(), 1u);
  const std::string number = ExtractFileName(queue[0].spoolFile).substr(0, 5);
  kept.push_back(number + ".SHD");
  kept.push_back(number + ".TMP");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(SpoolFiles(), kept);

  // The live ones go on undisturbed.
  EXPECT_EQ(EndDoc(dc), 1);
  DeleteDC(dc);
  EXPECT_EQ(ScanForPrintedJobs(), 1);
  EXPECT_EQ(SpoolFilesEnding(".dat").size(), 2u);
  EXPECT_TRUE(ReadHostFile(ql::ToHostPath(livePage)) == MakeEmf(3000, 1));
  live.Close();
  EXPECT_TRUE(SpoolFilesEnding(".pag").empty());
}

// On 95/98/Me the spooler keeps each page in a metafile file of its own,
// outside the spool folder. Those of a killed print go once nothing has
// written them for a while; those of a live print and those a waiting
// spool file names stay.
TEST_F(ConcurrentScanTest, TheScanSweepsThePageMetafilesOfKilled9xPrintsOnly) {
  ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
  std::ofstream(machine.file("version")) << "1 4 10\n";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Print(CreateDCA("WINSPOOL", "Quenlith", nullptr, nullptr), 2);
    _exit(0); // killed before EndDoc
  }
  Wait(child);
  HDC dc = CreateDCA("WINSPOOL", "Quenlith", nullptr, nullptr);
  Print(dc, 1);
  ASSERT_EQ(PageMetafiles().size(), 3u);
  for (const std::string &name : SpoolFiles())
    Age(name, int(DeadFileMinutes) + 1);
  for (const std::string &path : PageMetafiles())
    AgeHostFile(path, int(DeadFileMinutes) + 1);

  // A live print may name any of them.
  EXPECT_EQ(ScanForPrintedJobs(), 0);
  EXPECT_EQ(PageMetafiles().size(), 3u);
  // Its waiting spool file names its own.
  EXPECT_EQ(EndDoc(dc), 1);
  DeleteDC(dc);
  ASSERT_EQ(SpoolFilesEnding(".spl").size(), 1u);
  RemoveDeadFiles(S);
  EXPECT_EQ(PageMetafiles().size(), 3u);
  // Once it is a job, nothing names the killed print's pages.
  EXPECT_EQ(ScanForPrintedJobs(), 1);
  EXPECT_EQ(ScanForPrintedJobs(), 0);
  EXPECT_TRUE(PageMetafiles().empty());
  const std::vector<std::string> jobs = SpoolFilesEnding(".dat");
  ASSERT_EQ(jobs.size(), 1u);
  TSpoolFile job;
  ASSERT_TRUE(job.Open(S + jobs[0]));
  EXPECT_EQ(job.PageCount(), 1);
}
