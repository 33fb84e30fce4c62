/*
 * Exercises the job store's exported calls against a fresh spool folder. It covers listing,
 * counting and enumerating .dat jobs, reading a job's page count and document name, and picking
 * the newest free job. It checks that deletes reach only plain, free job files inside the spool
 * folder, that finished spool files become numbered jobs through the reader of the emulated
 * Windows family, and that the newest job of a document can be opened. Jobs are built through
 * TSpoolFile, and file dates are set on the host so that ordering by time can be checked.
 */
#include "engine/jobstore/JobStore.h"
#include "engine/jobstore/JobStoreExports.h"
#include "platform/base/WinTime.h"
#include "platform/fs/WinFiles.h"
#include "tests/jobstore/SpoolFixture.h"
#include <sys/stat.h>
#include <utime.h>

namespace {

// Decodes a length-prefixed short string: byte 0 holds the count, and the text follows without a
// terminator.
std::string ShortString(const unsigned char *buffer) {
  return std::string(reinterpret_cast<const char *>(buffer + 1), buffer[0]);
}

struct JobStoreTest : JobFixture {
  // A stored job with the given document name and page count.
  std::string MakeJob(const std::string &name, const std::string &document, int pages = 1) {
    // Builds the job in the order CreateNew, SetDocument, one AppendPageFile per page, Save,
    // Close. Each page is rewritten into the same scratch file, seeded with its index, so the
    // pages differ from one another.
    TSpoolFile job;
    job.CreateNew(S + name);
    job.SetDocument(document, -1);
    for (int i = 0; i < pages; ++i) {
      WriteHostFile(Host("page"), MakeEmf(20, unsigned(i)));
      job.AppendPageFile(S + "page");
    }
    job.Save();
    job.Close();
    return S + name;
  }
  // Sets the last-write time of a spool-folder file (local time).
  void SetDate(const std::string &name, int hour, int minute, int second) {
    struct tm t {};
    // tm_mon counts from zero, so 5 is the sixth month; a tm_isdst of -1 lets mktime work out
    // daylight saving, so the given hour is local wall-clock time.
    t.tm_year = 2001 - 1900;
    t.tm_mon = 5;
    t.tm_mday = 1;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    const time_t when = mktime(&t);
    struct utimbuf times {
      when, when
    };
    ASSERT_EQ(utime(Host(name).c_str(), &times), 0);
  }
  // The names of the walk over S + pattern, in walk order.
  std::vector<std::string> WalkOrder(const std::string &pattern) {
    // Repeats the FindFirst/FindNext walk, so expectations that depend on directory order hold
    // whatever order the host file system returns.
    std::vector<std::string> names;
    TSearchRec rec;
    if (FindFirst(S + pattern, faAnyFile, rec) == 0) {
      do
        names.push_back(rec.Name);
      while (FindNext(rec) == 0);
      FindClose(rec);
    }
    return names;
  }
};

// Shared by both callbacks; each test clears it before an enumeration, so the count belongs to
// that call alone.
std::vector<std::string> calls;
std::int16_t WINAPI Record(const char *path) {
  calls.push_back(path);
  return 0;
}
std::int16_t WINAPI StopAtSecond(const char *path) {
  calls.push_back(path);
  // A non-zero return on the second path stops the enumeration, and EnumPrintedJobs hands the 7
  // back.
  return calls.size() == 2 ? 7 : 0;
}

} // namespace

TEST_F(JobStoreTest, EmptyOrMissingSpoolFolder) {
  // Runs once with an empty folder and once with none; every call must behave the same in both.
  for (bool present : {true, false}) {
    if (!present)
      std::filesystem::remove_all(spoolHost);
    EXPECT_EQ(ScanForPrintedJobs(), 0);
    EXPECT_EQ(GetPrintedJobCount(), 0);
    EXPECT_EQ(GetPrintedJobs(nullptr, 0), 1);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // A buffer that fits gets only the terminator, so buffer[1] keeps its 'x'.
    EXPECT_EQ(GetPrintedJobs(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    calls.clear();
    EXPECT_EQ(EnumPrintedJobs(Record), 0);
    EXPECT_TRUE(calls.empty());
    unsigned char last[256];
    // A length byte of 9 would show as text if GetLastPrintedJob left it unwritten.
    last[0] = 9;
    GetLastPrintedJob(last);
    EXPECT_EQ(ShortString(last), "");
  }
}

TEST_F(JobStoreTest, NextJobFileNameTakesTheFirstFreeNumber) {
  // Numbering starts at 1; with 1.dat and 3.dat present, the gap 2 is returned, and asking does
  // not create the file.
  EXPECT_EQ(NextJobFileName(), S + "1.dat");
  MakeJob("1.dat", "a");
  MakeJob("3.dat", "b");
  EXPECT_EQ(NextJobFileName(), S + "2.dat");
  EXPECT_EQ(SpoolFiles(), (std::vector<std::string>{"1.dat", "3.dat"})); // not created
}

TEST_F(JobStoreTest, ListingCountingAndEnumerating) {
  MakeJob("1.dat", "a");
  MakeJob("2.dat", "b");
  WriteHostFile(Host("x.spl"), {1});
  std::filesystem::create_directories(spoolHost + "/folder.dat"); // not a file
  // x.spl is not counted, but the folder named folder.dat is, which gives three.
  EXPECT_EQ(GetPrintedJobCount(), 3);

  std::string expected;
  for (const std::string &name : WalkOrder("*.dat"))
    expected += S + name + "\r\n";
  // The needed size is each full path plus "\r\n", then one byte for the terminating zero; the
  // expected text is built in walk order because the list follows it.
  const std::int32_t needed = GetPrintedJobs(nullptr, 0);
  EXPECT_EQ(needed, std::int32_t(expected.size() + 1));
  std::vector<char> buffer(std::size_t(needed) + 8, '#');
  EXPECT_EQ(GetPrintedJobs(buffer.data(), needed), 3); // the folder is listed too
  EXPECT_EQ(std::string(buffer.data()), expected);
  EXPECT_EQ(buffer[std::size_t(needed)], '#');

  // A list that no longer fits is not written: the size it needs comes back.
  MakeJob("3.dat", "c");
  std::fill(buffer.begin(), buffer.end(), '#');
  // After a third job the old size is too short: the call returns the larger size and writes only
  // an empty string, leaving the rest of the buffer untouched.
  EXPECT_GT(GetPrintedJobs(buffer.data(), needed), needed);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], '#');

  calls.clear();
  EXPECT_EQ(EnumPrintedJobs(Record), 0);
  EXPECT_EQ(calls.size(), 4u);
  calls.clear();
  EXPECT_EQ(EnumPrintedJobs(StopAtSecond), 7);
  EXPECT_EQ(calls.size(), 2u);
  // A null callback gives 100, the code whose text asks for a callback.
  EXPECT_EQ(EnumPrintedJobs(nullptr), 100);
}

TEST_F(JobStoreTest, ExtractPrintedJobInfo) {
  const std::string path = MakeJob("1.dat", "Quarterly Report 2001", 3);
  std::int32_t pages = -1;
  unsigned char name[256];
  // A limit of 10 cuts the document name to its first ten characters, trailing space included.
  EXPECT_EQ(ExtractPrintedJobInfo(&pages, name, 10, path.c_str()), 0);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(ShortString(name), "Quarterly ");
  EXPECT_EQ(ExtractPrintedJobInfo(&pages, name, 255, path.c_str()), 0);
  EXPECT_EQ(ShortString(name), "Quarterly Report 2001");

  // A missing job gives 300, a page count of 0, and the fallback name "unknown" cut to the limit
  // of 3.
  EXPECT_EQ(ExtractPrintedJobInfo(&pages, name, 3, (S + "9.dat").c_str()), 300);
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(ShortString(name), "unk");
  {
    TSpoolFile holder; // a conversion holds the job
    ASSERT_TRUE(holder.Open(path));
    // While another TSpoolFile holds the job it counts as locked: the call returns 301 and the
    // full fallback name.
    EXPECT_EQ(ExtractPrintedJobInfo(&pages, name, 255, path.c_str()), 301);
    EXPECT_EQ(ShortString(name), "unknown");
  }
  // A read-only job file is reported as locked as well.
  ASSERT_EQ(chmod(Host("1.dat").c_str(), 0444), 0);
  EXPECT_EQ(ExtractPrintedJobInfo(&pages, name, 255, path.c_str()), 301);
}

TEST_F(JobStoreTest, LastPrintedJobIsTheNewestFreeOne) {
  MakeJob("1.dat", "a");
  MakeJob("2.dat", "b");
  unsigned char last[256];
  for (bool swap : {false, true}) {
    // The file that is four seconds newer wins whichever name it has, so the choice follows the
    // date.
    SetDate(swap ? "2.dat" : "1.dat", 10, 0, 0);
    SetDate(swap ? "1.dat" : "2.dat", 10, 0, 4);
    GetLastPrintedJob(last);
    EXPECT_EQ(ShortString(last), S + (swap ? "1.dat" : "2.dat"));
  }
  // The same date at two-second resolution: the walk's first stays.
  SetDate("1.dat", 10, 0, 0);
  SetDate("2.dat", 10, 0, 1);
  GetLastPrintedJob(last);
  // A later date that ties with the chosen one does not replace it, so the result is the first
  // .dat in walk order.
  EXPECT_EQ(ShortString(last), S + WalkOrder("*.dat").front());
  // A job in use is passed over.
  SetDate("2.dat", 11, 0, 0);
  TSpoolFile holder;
  // 2.dat is now an hour newer, but it is held open, so 1.dat is chosen.
  ASSERT_TRUE(holder.Open(S + "2.dat"));
  GetLastPrintedJob(last);
  EXPECT_EQ(ShortString(last), S + "1.dat");
}

TEST_F(JobStoreTest, DeletePrintJobDeletesOnlyFreeJobFilesOfTheSpoolFolder) {
  const std::string job = MakeJob("1.dat", "a");
  WriteHostFile(Host("x.spl"), {1});
  WriteHostFile(machine.scratch() + "/outside.dat", {1});
  std::filesystem::create_directories(spoolHost + "/sub");
  WriteHostFile(spoolHost + "/sub/2.dat", {1});
  // S ends in "Spool\", six characters; dropping them leaves the product folder with its
  // separator.
  const std::string root = S.substr(0, S.size() - 6); // the product folder
  for (const std::string &path :
       {S + "x.spl", root + "outside.dat", S + "..\\outside.dat", S + "sub\\..\\..\\outside.dat",
        S + "sub\\2.dat", S + ".\\1.dat", std::string("1.dat"), std::string()}) {
    // Each path is refused: a file that is no job, a file outside the folder reached directly or
    // through "..", a job in a subfolder, a path through ".", a bare name and an empty name. Null
    // is tried after the loop.
    DeletePrintJob(path.c_str());
  }
  DeletePrintJob(nullptr);
  EXPECT_TRUE(std::filesystem::exists(Host("x.spl")));
  EXPECT_TRUE(std::filesystem::exists(machine.scratch() + "/outside.dat"));
  EXPECT_TRUE(std::filesystem::exists(spoolHost + "/sub/2.dat"));
  EXPECT_TRUE(std::filesystem::exists(Host("1.dat")));
  {
    TSpoolFile holder;
    ASSERT_TRUE(holder.Open(job));
    DeletePrintJob(job.c_str());
    EXPECT_TRUE(std::filesystem::exists(Host("1.dat")));
  }
  // Another case and '/' for '\' still name the spool folder.
  std::string other = UpperCase(S) + "1.DAT";
  std::replace(other.begin(), other.end(), '\\', '/');
  DeletePrintJob(other.c_str());
  // Only this spelling deletes, which shows the refusals above came from the paths and not from
  // the file.
  EXPECT_FALSE(std::filesystem::exists(Host("1.dat")));
}

// On a case-sensitive file system "spool" and "Spool" are two folders: the
// folder test compares the host folders the names reach.
TEST_F(JobStoreTest, DeletePrintJobComparesFoldersAsTheHostDoes) {
  const std::string job = MakeJob("case.dat", "a");
  std::filesystem::create_directories(machine.scratch() + "/spool");
  WriteHostFile(machine.scratch() + "/spool/case.dat", {1});
  // Same product folder with a lower-case folder name; on this host it reaches scratch/spool,
  // which now exists as a second folder.
  const std::string lower = S.substr(0, S.size() - 6) + "spool\\case.dat";
  DeletePrintJob(lower.c_str());
  EXPECT_TRUE(std::filesystem::exists(machine.scratch() + "/spool/case.dat"));
  EXPECT_TRUE(std::filesystem::exists(Host("case.dat")));
  // IsFileInFolder resolves both names on the host, so a differently spelled path to another
  // folder does not count as inside.
  EXPECT_FALSE(IsFileInFolder(lower, S));
  // With no second folder, another case still reaches the spool folder.
  std::filesystem::remove_all(machine.scratch() + "/spool");
  // Once only Spool exists, the lower-case spelling resolves to it and the delete goes through.
  EXPECT_TRUE(IsFileInFolder(lower, S));
  DeletePrintJob(lower.c_str());
  EXPECT_FALSE(std::filesystem::exists(Host("case.dat")));
}

// A job file that is a link reaches some other file: another machine's job,
// or any file at all. It is neither listed, counted, described, opened nor
// deleted through.
TEST_F(JobStoreTest, JobFilesThatAreLinksAreNoJobs) {
  const std::string outsideJob = MakeJob("1.dat", "Elsewhere.doc");
  std::filesystem::rename(Host("1.dat"), machine.scratch() + "/theirs.dat");
  WriteHostFile(machine.scratch() + "/passwd", Pattern(300, 1));
  // 1.dat and 2.dat become symbolic links, one to a real job and one to an arbitrary file; 3.dat
  // is a hard link to that job, so a regular file with a second name must be refused too.
  std::filesystem::create_symlink(machine.scratch() + "/theirs.dat", Host("1.dat"));
  std::filesystem::create_symlink(machine.scratch() + "/passwd", Host("2.dat"));
  std::filesystem::create_hard_link(machine.scratch() + "/theirs.dat", Host("3.dat"));
  // None of the three is counted, listed or enumerated, and none becomes the last job.
  EXPECT_EQ(GetPrintedJobCount(), 0);
  EXPECT_EQ(GetPrintedJobs(nullptr, 0), 1);
  calls.clear();
  EXPECT_EQ(EnumPrintedJobs(Record), 0);
  EXPECT_TRUE(calls.empty());
  unsigned char last[256] = {};
  GetLastPrintedJob(last);
  EXPECT_EQ(ShortString(last), "");
  for (const char *name : {"1.dat", "2.dat", "3.dat"}) {
    SCOPED_TRACE(name);
    std::int32_t pages = -1;
    unsigned char document[256] = {};
    // Each is reported as 301 with the name "unknown", as a locked job would be.
    EXPECT_EQ(ExtractPrintedJobInfo(&pages, document, 255, (S + name).c_str()), 301);
    EXPECT_EQ(ShortString(document), "unknown");
    TSpoolFile job;
    EXPECT_FALSE(job.Open(S + name));
    EXPECT_FALSE(job.OpenForEdit(S + name));
    DeletePrintJob((S + name).c_str());
  }
  // The deletes left both targets intact: the arbitrary file keeps its bytes and the linked job
  // keeps its content.
  EXPECT_EQ(ReadHostFile(machine.scratch() + "/passwd"), Pattern(300, 1));
  EXPECT_FALSE(ReadHostFile(machine.scratch() + "/theirs.dat").empty());
}

TEST_F(JobStoreTest, ScanTakesFinishedSpoolFilesOnly) {
  const std::vector<Bytes> pages{MakeEmf(50, 1), MakeEmf(70, 2)};
  // A spool file with its .SHD shadow file is finished; both are consumed, the .SHD included,
  // leaving only the jobs.
  WriteHostFile(Host("00001.SPL"), Make2kSpool("C:\\a\\Letter.doc", pages));
  WriteHostFile(Host("00001.SHD"), {1});
  WriteHostFile(Host("c_1.spl"), Make2kSpool("Old.doc", {pages[0]})); // left from before
  WriteHostFile(Host("busy.spl"), Make2kSpool("Busy.doc", {pages[0]}));
  WriteHostFile(Host("shadowed.spl"), Make2kSpool("Shadowed.doc", {pages[0]}));
  // shadowed.spl is expected to stay while a folder with the same base name exists.
  std::filesystem::create_directories(spoolHost + "/shadowed");
  // busy.spl stays while another stream has it open, even one that denies no sharing.
  TFileStream producer(S + "busy.spl", fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(ScanForPrintedJobs(), 2);
  EXPECT_EQ(SpoolFiles(),
            (std::vector<std::string>{"1.dat", "2.dat", "busy.spl", "shadowed", "shadowed.spl"}));
  std::vector<std::string> names;
  for (int n : {1, 2}) {
    TSpoolFile job;
    ASSERT_TRUE(job.Open(S + std::to_string(n) + ".dat"));
    names.push_back(FieldText(job.Header.DocumentName, 256) + "/" +
                    std::to_string(job.PageCount()));
  }
  // Sorted, because which spool file becomes 1.dat depends on the walk order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Letter.doc/2", "Old.doc/1"}));
}

TEST_F(JobStoreTest, ReadOnlySpoolFileIsConsumedOnce) {
  WriteHostFile(Host("00002.SPL"), Make2kSpool("Copied.doc", {MakeEmf(50, 1)}));
  WriteHostFile(Host("00002.SHD"), {1});
  // Both files are read-only, yet the scan takes them and removes them.
  ASSERT_EQ(chmod(Host("00002.SPL").c_str(), 0444), 0);
  ASSERT_EQ(chmod(Host("00002.SHD").c_str(), 0444), 0);
  EXPECT_EQ(ScanForPrintedJobs(), 1);
  // Because they were removed, a second scan makes no second job.
  EXPECT_EQ(ScanForPrintedJobs(), 0);
  EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"1.dat"});
}

// A spool file of a Windows version that no reader is for is kept whole,
// with the reason, until a system with a reader takes it.
TEST_F(JobStoreTest, EveryFamilyUsesItsReaderAndNoReaderKeepsTheSpoolFile) {
  const Bytes page = MakeEmf(50, 1);
  struct Case {
    const char *version;
    Bytes spool;
    int jobs;
  };
  // The 9x spool file names its page file, which the 9x spooler keeps in
  // the spool folder.
  Bytes nineX(8, 0);
  Append9xRecord(nineX, "FTM", TextBytes(S + "page.emf"));
  const Bytes xp = Make2kSpool("XP.doc", {page});
  // "2 4 0", "2 5 0" and "1 4 10" have readers; "2 5 1", "2 3 51" and an unreadable version text
  // have none, and those three cases use the same spool bytes.
  const Case cases[] = {
      {"2 4 0", MakeNTSpool("NT.doc", {page}), 1},
      {"2 5 0", Make2kSpool("2k.doc", {page}), 1},
      {"1 4 10", nineX, 1},
      {"2 5 1", xp, 0},
      {"2 3 51", xp, 0},
      {"fail", xp, 0},
  };
  for (const Case &c : cases) {
    ResetSpool();
    std::ofstream(machine.file("version")) << c.version << "\n";
    WriteHostFile(Host("job.spl"), c.spool);
    WriteHostFile(Host("job.shd"), {1});
    WriteHostFile(Host("page.emf"), page);
    std::int16_t count = 0;
    std::vector<TSpoolFileNote> notes;
    // The count includes a spool file that was only kept, so it is 1 in every case; the notes tell
    // the kept files apart.
    ScanSpoolFolder(count, &notes);
    EXPECT_EQ(count, 1) << c.version;
    std::vector<std::string> expected;
    if (c.jobs == 1)
      expected.push_back("1.dat");
    // Built in the sorted order SpoolFiles returns: 1.dat, then job.shd, page.emf and
    // unreadable_1.spool.
    if (c.version[0] == '1')
      expected.push_back("job.shd"); // the 9x spooler writes none
    if (c.version[0] != '1')
      expected.push_back("page.emf"); // only the 9x reader takes it
    if (c.jobs == 0)
      expected.push_back("unreadable_1.spool");
    EXPECT_EQ(SpoolFiles(), expected) << c.version;
    if (c.jobs == 1) {
      EXPECT_TRUE(notes.empty()) << c.version;
      continue;
    }
    ASSERT_EQ(notes.size(), 1u) << c.version;
    EXPECT_EQ(notes[0].SpoolFile, S + "job.spl");
    EXPECT_EQ(notes[0].KeptAs, S + "unreadable_1.spool");
    EXPECT_FALSE(notes[0].WriteFailed);
    EXPECT_TRUE(ReadHostFile(Host("unreadable_1.spool")) == c.spool) << c.version;
    const std::string version = std::string(c.version) == "2 5 1"    ? "Windows NT 5.1"
                                : std::string(c.version) == "2 3 51" ? "Windows NT 3.51"
                                                                     : "the version query failed";
    // The reason names the version found, or says the query failed when the version text cannot be
    // read.
    EXPECT_NE(notes[0].Reason.find(version), std::string::npos) << notes[0].Reason;
  }
}

TEST_F(JobStoreTest, OpenJobForDocumentOpensTheNewestJobOfThatName) {
  MakeJob("1.dat", "Microsoft Word - Plan.doc");
  MakeJob("2.dat", "microsoft word - plan.docx", 2);
  MakeJob("3.dat", "Microsoft Word - Other.doc", 3);
  // Sets only the creation time; the high part is the same for all three files, so the low part
  // orders them.
  const auto setCreated = [&](const std::string &name, DWORD low) {
    HANDLE h =
        CreateFileA((S + name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const FILETIME created{low, 30000000};
    ASSERT_TRUE(SetFileTime(h, &created, nullptr, nullptr));
    CloseHandle(h);
  };
  setCreated("1.dat", 100);
  setCreated("2.dat", 50);
  setCreated("3.dat", 900);
  TSpoolFile job;
  // An empty name and a null job both fail.
  EXPECT_FALSE(OpenJobForDocument(u"", &job));
  EXPECT_FALSE(OpenJobForDocument(u"Microsoft Word - Plan.doc", nullptr));
  EXPECT_FALSE(OpenJobForDocument(u"Microsoft Word - None.doc", &job));
  // Matching ignores case, and 2.dat, whose name also ends in .docx, counts as a match; 3.dat
  // names another document.
  ASSERT_TRUE(OpenJobForDocument(u"Microsoft Word - Plan.DOC", &job));
  EXPECT_EQ(job.Mode, 2);
  EXPECT_EQ(job.PageCount(), 1); // 1.dat is the newer of the two
  EXPECT_TRUE(IsFileLocked(S + "1.dat", false));
  job.Close();
  setCreated("2.dat", 100); // equal times: the one found later wins
  ASSERT_TRUE(OpenJobForDocument(u"Microsoft Word - Plan.doc", &job));
  const std::vector<std::string> order = WalkOrder("*.dat");
  const auto first = std::find(order.begin(), order.end(), "1.dat");
  const auto second = std::find(order.begin(), order.end(), "2.dat");
  // With equal times the file later in the walk wins, so the expected page count is that file's: 2
  // for 2.dat, 1 for 1.dat.
  EXPECT_EQ(job.PageCount(), first < second ? 2 : 1);
}
