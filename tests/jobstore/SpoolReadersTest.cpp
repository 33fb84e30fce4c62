#include "engine/jobstore/SpoolReaders.h"
#include "engine/jobstore/JobStore.h"
#include "platform/vcl/Classes.h"
#include "tests/jobstore/SpoolFixture.h"
#include <fstream>
#include <unistd.h>

namespace {

struct SpoolReadersTest : JobFixture {
  // Reads job n of the spool folder: its name and its pages.
  struct Job {
    bool opened = false;
    std::string name;
    std::vector<Bytes> pages;
  };
  Job ReadJob(int n) {
    Job result;
    TSpoolFile job;
    result.opened = job.Open(S + std::to_string(n) + ".dat");
    if (!result.opened)
      return result;
    result.name = FieldText(job.Header.DocumentName, 256);
    for (int i = 1; i <= job.PageCount(); ++i) {
      std::string f;
      job.ExtractPage(i, true, f);
      result.pages.push_back(ReadHostFile(ql::ToHostPath(f)));
      DeleteFile(f);
    }
    return result;
  }
  std::string Spool(const Bytes &bytes, const std::string &name = "c_1.spl") {
    WriteHostFile(Host(name), bytes);
    return S + name;
  }
};

} // namespace

TEST_F(SpoolReadersTest, NTReaderTakesTheNameAndEveryPageRecord) {
  const std::vector<Bytes> pages{MakeEmf(200, 1), MakeEmf(30, 2)};
  const std::string spool = Spool(MakeNTSpool("C:\\Docs\\Plan.doc", pages));
  WriteHostFile(Host("c_1.shd"), {1, 2});
  EXPECT_TRUE(ConvertNTSpoolFile(spool));
  const Job job = ReadJob(1);
  ASSERT_TRUE(job.opened);
  EXPECT_EQ(job.name, "Plan.doc");
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_TRUE(job.pages[0] == pages[0]);
  EXPECT_TRUE(job.pages[1] == pages[1]);
  // The companion is gone; the spool file itself is left to the caller.
  EXPECT_EQ(SpoolFiles(), (std::vector<std::string>{"1.dat", "c_1.spl"}));
}

// Device-mode records tell of the paper of the pages after them: there may
// be several before a page, one before each page on other paper, one at the
// end.
TEST_F(SpoolReadersTest, NTReaderPassesOverEveryDeviceModeRecord) {
  const std::vector<Bytes> pages{MakeEmf(200, 1), MakeEmf(30, 2)};
  Bytes spool = SpoolHeader("a", 0x68);
  AppendRecord(spool, 3, Bytes(220, 0x11));
  AppendRecord(spool, 3, Bytes(220, 0x12));
  AppendRecord(spool, 1, pages[0]);
  AppendRecord(spool, 3, Bytes(220, 0x13));
  AppendRecord(spool, 1, pages[1]);
  AppendRecord(spool, 3, Bytes(220, 0x14));
  TSpoolReading reading;
  EXPECT_TRUE(ConvertNTSpoolFile(Spool(spool), &reading));
  EXPECT_FALSE(reading.KeepSpoolFile);
  const Job job = ReadJob(1);
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_TRUE(job.pages[0] == pages[0]);
  EXPECT_TRUE(job.pages[1] == pages[1]);
}

TEST_F(SpoolReadersTest, TwoThousandReaderFindsEveryMetafile) {
  const std::vector<Bytes> pages{MakeEmf(5000, 1), MakeEmf(0, 2), MakeEmf(9000, 3)};
  EXPECT_TRUE(Convert2kSpoolFile(Spool(Make2kSpool("D:Report.txt", pages))));
  const Job job = ReadJob(1);
  EXPECT_EQ(job.name, "Report.txt");
  ASSERT_EQ(job.pages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(job.pages[i] == pages[i]) << i;
}

TEST_F(SpoolReadersTest, HeaderWhoseSignatureLiesInTheNextChunkIsFound) {
  // The search reads 4097-byte chunks from the end of the header record.
  Bytes spool = SpoolHeader("x", 0x68);
  const std::size_t boundary = 0x68 + 4097;
  AppendRecord(spool, 0x03, Bytes(boundary - 5 - spool.size() - 8, 0x22));
  ASSERT_EQ(spool.size(), boundary - 5);
  const Bytes page = MakeEmf(400, 4);
  spool.insert(spool.end(), page.begin(), page.end());
  EXPECT_TRUE(Convert2kSpoolFile(Spool(spool)));
  const Job job = ReadJob(1);
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_TRUE(job.pages[0] == page);
}

// The search after the first page reads 4097-byte chunks from its end: a
// second page placed so that its 'E' is the first byte of the last chunk
// leaves 99 bytes for that chunk. A whole metafile there is a page; one the
// file ends inside is a page lost, and the spool file is kept.
TEST_F(SpoolReadersTest, AShortLastChunkIsSearchedLikeAnyOther) {
  const Bytes first = MakeEmf(0, 1), second = MakeEmf(0, 2); // 140 bytes each
  Bytes spool = SpoolHeader("x", 0x68);
  AppendRecord(spool, 0x0C, first);
  const std::size_t lastChunk = spool.size() + 4097;
  const std::size_t secondStart = lastChunk - 41;
  AppendRecord(spool, 0x03, Bytes(secondStart - spool.size() - 8, 0x22));
  spool.insert(spool.end(), second.begin(), second.end());
  ASSERT_EQ(spool.size() - lastChunk, 99u);
  Bytes cut = spool;
  cut.resize(secondStart + 60); // the signature, then the end
  struct Case {
    const char *what;
    Bytes bytes;
    std::size_t pages;
    std::vector<std::string> left;
  } cases[] = {{"whole", spool, 2, {"1.dat"}}, {"cut", cut, 1, {"1.dat", "incomplete_1.spool"}}};
  std::ofstream(machine.file("version")) << "2 5 0\n";
  for (const Case &c : cases) {
    ResetSpool();
    Spool(c.bytes, "00007.SPL");
    std::int16_t count = 0;
    std::vector<TSpoolFileNote> notes;
    ScanSpoolFolder(count, &notes);
    EXPECT_EQ(count, 1) << c.what;
    EXPECT_EQ(SpoolFiles(), c.left) << c.what;
    if (c.pages == 1) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].Reason,
                "only part of it could be read (its job holds 1 page): it is damaged or cut short");
    } else {
      EXPECT_TRUE(notes.empty());
    }
    const Job job = ReadJob(1);
    ASSERT_EQ(job.pages.size(), c.pages) << c.what;
    EXPECT_TRUE(job.pages[0] == first) << c.what;
    if (c.pages == 2) {
      EXPECT_TRUE(job.pages[1] == second) << c.what;
    }
  }
}

// The page's header begins in one chunk and its 'E' is the first byte of a
// last chunk of 99 bytes.
TEST_F(SpoolReadersTest, AMetafileWhoseSignatureLiesInAShortLastChunkIsFound) {
  Bytes spool = SpoolHeader("x", 0x68);
  const Bytes page = MakeEmf(0, 1); // 140 bytes; its 'E' lies 41 bytes in
  const std::size_t finalChunkStart = 0x68 + 4097;
  const std::size_t pageStart = finalChunkStart + 99 - page.size();
  AppendRecord(spool, 0x03, Bytes(pageStart - spool.size() - 8, 0x22));
  spool.insert(spool.end(), page.begin(), page.end());
  ASSERT_EQ(spool.size(), finalChunkStart + 99);
  EXPECT_TRUE(Convert2kSpoolFile(Spool(spool)));
  const Job job = ReadJob(1);
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_TRUE(job.pages[0] == page);
}

TEST_F(SpoolReadersTest, TooSmallHeaderSizeIsPassedOverNotReadForever) {
  Bytes spool = SpoolHeader("x", 0x68);
  Bytes fake = MakeEmf(0, 1);
  PutI32(fake, 48, 40); // cannot hold a metafile header
  AppendRecord(spool, 0x0C, fake);
  const Bytes page = MakeEmf(300, 2);
  AppendRecord(spool, 0x0C, page);
  EXPECT_TRUE(Convert2kSpoolFile(Spool(spool)));
  const Job job = ReadJob(1);
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_TRUE(job.pages[0] == page);
}

// A job holds at least one page: a spool file without any gives none, and
// is to be kept.
TEST_F(SpoolReadersTest, SpoolWithoutMetafilesGivesNoJob) {
  Bytes spool = SpoolHeader("Empty.doc", 0x68);
  AppendRecord(spool, 0x03, Bytes(500, 0x33));
  TSpoolReading reading;
  EXPECT_FALSE(Convert2kSpoolFile(Spool(spool), &reading));
  EXPECT_FALSE(reading.JobWritten);
  EXPECT_TRUE(reading.KeepSpoolFile);
  EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"c_1.spl"});
}

// A spool file read without fault is all in its job: nothing to keep.
TEST_F(SpoolReadersTest, CompleteReadingKeepsNothingBack) {
  const std::vector<Bytes> pages{MakeEmf(200, 1), MakeEmf(30, 2)};
  struct Case {
    const char *what;
    Bytes bytes;
    decltype(&ConvertNTSpoolFile) reader;
  } cases[] = {{"NT 4", MakeNTSpool("a", pages), ConvertNTSpoolFile},
               {"2000", Make2kSpool("a", pages), Convert2kSpoolFile}};
  for (const Case &c : cases) {
    ResetSpool();
    TSpoolReading reading;
    EXPECT_TRUE(c.reader(Spool(c.bytes), &reading, nullptr)) << c.what;
    EXPECT_TRUE(reading.JobWritten) << c.what;
    EXPECT_FALSE(reading.KeepSpoolFile) << c.what;
    EXPECT_EQ(ReadJob(1).pages.size(), 2u) << c.what;
  }
}

TEST_F(SpoolReadersTest, FailuresBeforeAnyPageLeaveNoJobFileAndNoTemporaryFiles) {
  Bytes truncatedPage = MakeNTSpool("a", {MakeEmf(500, 1)});
  truncatedPage.resize(truncatedPage.size() - 10);
  Bytes hugePage = Make2kSpool("a", {MakeEmf(10, 1)});
  PutI32(hugePage, 0x68 + 8 + 48, 0x7FFFFFF0); // nBytes far past the end
  Bytes hugeName = SpoolHeader("a", 0x68);
  PutI32(hugeName, 4, 0x7FFFFFF0); // header size far past the end
  Bytes ntHugeSkip = SpoolHeader("a", 0x68);
  AppendRecord(ntHugeSkip, 3, Bytes(8, 0));
  PutI32(ntHugeSkip, 0x68 + 4, -16); // device mode skipping backwards
  struct Case {
    const char *what;
    Bytes bytes;
    decltype(&ConvertNTSpoolFile) reader;
  };
  const Case cases[] = {
      {"version 2", SpoolHeader("a", 0x68, 0x00020000), Convert2kSpoolFile},
      {"version 2 on NT", SpoolHeader("a", 0x68, 0x00020000), ConvertNTSpoolFile},
      {"ends in the header", Bytes{0, 0, 1, 0, 0x68}, Convert2kSpoolFile},
      {"ends in a page", truncatedPage, ConvertNTSpoolFile},
      {"page size past the end", hugePage, Convert2kSpoolFile},
      {"name past the end", hugeName, Convert2kSpoolFile},
      {"negative name offset",
       [] {
         Bytes b = SpoolHeader("a", 0x68);
         PutI32(b, 8, -4);
         return b;
       }(),
       ConvertNTSpoolFile},
      {"skip past the end", ntHugeSkip, ConvertNTSpoolFile},
  };
  for (const Case &c : cases) {
    ResetSpool();
    TSpoolReading reading;
    EXPECT_FALSE(c.reader(Spool(c.bytes), &reading, nullptr)) << c.what;
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"c_1.spl"}) << c.what;
    EXPECT_FALSE(reading.JobWritten) << c.what;
    EXPECT_TRUE(reading.KeepSpoolFile) << c.what;
  }
}

TEST_F(SpoolReadersTest, MissingOrBusySpoolFileIsNotRead) {
  EXPECT_FALSE(ConvertNTSpoolFile(S + "none.spl"));
  EXPECT_FALSE(Convert2kSpoolFile(S + "none.spl"));
  EXPECT_FALSE(Convert9xSpoolFile(S + "none.spl"));
  const std::string spool = Spool(Make2kSpool("a", {MakeEmf(10, 1)}));
  {
    TFileStream producer(spool, fmOpenRead | fmShareDenyNone);
    EXPECT_FALSE(Convert2kSpoolFile(spool));
  }
  EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"c_1.spl"}); // no job was started
}

TEST_F(SpoolReadersTest, NineXReaderTakesThePageFilesItNames) {
  const Bytes p1 = MakeEmf(100, 1), p2 = MakeEmf(60, 2);
  WriteHostFile(Host("~EMF0001.TMP"), p1);
  WriteHostFile(Host("~EMF0002.TMP"), p2);
  Bytes spool(8, 0);
  Bytes devmode(156, 0);
  spool.push_back(5);
  spool.insert(spool.end(), {0, 0, 0});
  AppendI32(spool, 8 + 156);
  spool.insert(spool.end(), devmode.begin(), devmode.end());
  Append9xRecord(spool, "FTM", TextBytes(S + "~EMF0001.TMP"));
  Bytes std;
  AppendI32(std, 12);
  Bytes name = TextBytes("C:\\Letters\\Memo.txt", 3);
  std.insert(std.end(), name.begin(), name.end());
  Append9xRecord(spool, "STD", std);
  Append9xRecord(spool, "XYZ", Bytes(20, 7));
  Append9xRecord(spool, "FTM", TextBytes(S + "~emf0002.tmp")); // names ignore case
  Append9xRecord(spool, "FTM", TextBytes(S + "gone.tmp"));     // missing: no page
  EXPECT_TRUE(Convert9xSpoolFile(Spool(spool)));
  const Job job = ReadJob(1);
  EXPECT_EQ(job.name, "Memo.txt");
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_TRUE(job.pages[0] == p1);
  EXPECT_TRUE(job.pages[1] == p2);
  EXPECT_EQ(SpoolFiles(), (std::vector<std::string>{"1.dat", "c_1.spl"}));
}

TEST_F(SpoolReadersTest, NineXReaderTakesNoFileFromOutsideTheSpoolFolder) {
  const Bytes emf = MakeEmf(40, 1);
  const std::string outside = machine.scratch() + "/secret.emf";
  WriteHostFile(outside, emf);
  WriteHostFile(Host("notes.txt"), TextBytes("not a metafile at all, just text"));
  std::filesystem::create_directories(spoolHost + "/sub");
  WriteHostFile(spoolHost + "/sub/page.emf", emf);
  const std::string windowsOutside = ql::ToWindowsPath(outside);
  Bytes spool(8, 0);
  for (const std::string &path :
       {windowsOutside, outside, S + "..\\secret.emf", S + "sub\\..\\..\\secret.emf",
        S + "sub\\page.emf", S + "notes.txt"})
    Append9xRecord(spool, "FTM", TextBytes(path));
  EXPECT_FALSE(Convert9xSpoolFile(Spool(spool))); // no page, so no job
  EXPECT_FALSE(ReadJob(1).opened);
  EXPECT_TRUE(ReadHostFile(outside) == emf);
  EXPECT_TRUE(std::filesystem::exists(spoolHost + "/sub/page.emf"));
  EXPECT_TRUE(std::filesystem::exists(Host("notes.txt")));
}

// The page folder is shared: a spool file may name another user's pending
// page, or a page in a folder whose name differs only in case.
TEST_F(SpoolReadersTest, NineXReaderTakesOnlyPagesOfItsOwnUser) {
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  const Bytes mine = MakeEmf(40, 1), theirs = MakeEmf(50, 2);
  WriteHostFile(Host("~EMF0001.TMP"), mine);
  WriteHostFile(Host("~EMF0002.TMP"), theirs);
  ASSERT_EQ(chown(Host("~EMF0002.TMP").c_str(), 4321, 4321), 0);
  std::filesystem::create_directories(machine.scratch() + "/spool");
  WriteHostFile(machine.scratch() + "/spool/~EMF0003.TMP", mine);
  Bytes spool(8, 0);
  for (const std::string &path :
       {S + "~EMF0002.TMP", S.substr(0, S.size() - 6) + "spool\\~EMF0003.TMP", S + "~EMF0001.TMP"})
    Append9xRecord(spool, "FTM", TextBytes(path));
  EXPECT_TRUE(Convert9xSpoolFile(Spool(spool)));
  const Job job = ReadJob(1);
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_TRUE(job.pages[0] == mine);
  EXPECT_TRUE(ReadHostFile(Host("~EMF0002.TMP")) == theirs);
  EXPECT_TRUE(std::filesystem::exists(machine.scratch() + "/spool/~EMF0003.TMP"));
}

TEST_F(SpoolReadersTest, NineXRecordsThatDoNotFitEndTheRead) {
  const std::int32_t sizes[] = {0, 4, 7, 1000};
  for (std::int32_t size : sizes) {
    ResetSpool();
    Bytes spool(8, 0);
    Append9xRecord(spool, "XYZ", Bytes(8, 0));
    PutI32(spool, 8 + 4, size);
    EXPECT_FALSE(Convert9xSpoolFile(Spool(spool))) << size;
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"c_1.spl"}) << size;
  }
}

TEST_F(SpoolReadersTest, NineXPagePathLongerThanItsFieldIsCut) {
  const Bytes emf = MakeEmf(40, 1);
  // A name that fills the field exactly, followed by more text.
  const std::string prefix = S;
  const std::string fileName(261 - prefix.size(), 'p');
  WriteHostFile(Host(fileName), emf);
  Bytes spool(8, 0);
  Append9xRecord(spool, "FTM", TextBytes(prefix + fileName + "-and-more", 40));
  EXPECT_TRUE(Convert9xSpoolFile(Spool(spool)));
  ASSERT_EQ(ReadJob(1).pages.size(), 1u);
}

TEST_F(SpoolReadersTest, NineXReaderTakesNeitherAnotherJobNorALinkToAFileElsewhere) {
  // A stored job whose document name puts " EMF" where a metafile keeps its
  // signature: its file starts like a metafile header.
  const std::string lookalike = std::string(31, 'n') + " EMF";
  {
    TSpoolFile other;
    other.CreateNew(S + "1.dat");
    other.SetDocument(lookalike, -1);
    WriteHostFile(Host("page.tmp"), MakeEmf(30, 1));
    other.AppendPageFile(S + "page.tmp");
    other.Save();
    other.Close();
  }
  const Bytes stored = ReadHostFile(Host("1.dat"));
  ASSERT_EQ(I32(stored, 0), 1);
  ASSERT_EQ(I32(stored, 40), 0x464D4520);
  // A link in the spool folder to a metafile outside it.
  const Bytes emf = MakeEmf(40, 2);
  const std::string outside = machine.scratch() + "/private.emf";
  WriteHostFile(outside, emf);
  std::filesystem::create_symlink(outside, Host("link.emf"));

  Bytes spool(8, 0);
  Append9xRecord(spool, "FTM", TextBytes(S + "1.dat"));
  Append9xRecord(spool, "FTM", TextBytes(S + "link.emf"));
  EXPECT_FALSE(Convert9xSpoolFile(Spool(spool))); // no page, so no job
  EXPECT_FALSE(ReadJob(2).opened);
  EXPECT_TRUE(ReadHostFile(Host("1.dat")) == stored);
  const Job other = ReadJob(1);
  EXPECT_EQ(other.name, lookalike);
  EXPECT_EQ(other.pages.size(), 1u);
  EXPECT_TRUE(ReadHostFile(outside) == emf);
  EXPECT_TRUE(std::filesystem::is_symlink(Host("link.emf")));
}

TEST_F(SpoolReadersTest, SpoolFileThatIsALinkIsNotRead) {
  // Anyone may put a name into the spool folder: a link there must not
  // publish the file it reaches as a job.
  const std::string outside = machine.scratch() + "/private.spl";
  WriteHostFile(outside, Make2kSpool("Private.doc", {MakeEmf(40, 1)}));
  const std::string outsideNT = machine.scratch() + "/private-nt.spl";
  WriteHostFile(outsideNT, MakeNTSpool("Private.doc", {MakeEmf(40, 1)}));
  struct Case {
    const char *what;
    const std::string &target;
    decltype(&ConvertNTSpoolFile) reader;
  };
  const Case cases[] = {{"2000", outside, Convert2kSpoolFile},
                        {"NT 4", outsideNT, ConvertNTSpoolFile},
                        {"9x", outside, Convert9xSpoolFile}};
  for (const Case &c : cases) {
    ResetSpool();
    std::filesystem::create_symlink(c.target, Host("c_1.spl"));
    TSpoolReading reading{true, true};
    EXPECT_FALSE(c.reader(S + "c_1.spl", &reading, nullptr)) << c.what;
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"c_1.spl"}) << c.what; // no job started
    EXPECT_TRUE(reading.JobWritten && reading.KeepSpoolFile) << c.what; // not read: left as given
  }
  ResetSpool();
  std::filesystem::create_hard_link(outside, Host("c_1.spl"));
  EXPECT_FALSE(Convert2kSpoolFile(S + "c_1.spl"));
  EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"c_1.spl"});
}
