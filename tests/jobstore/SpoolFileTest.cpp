/*
 * Exercises TSpoolFile, the job file of the job store, both through its calls and byte by byte. A
 * job holds a 268-byte header block (type 1, a length-prefixed document name, an OS family byte)
 * and a page table (type 2, a count, then an offset and size per page). Next comes a record table
 * (type 3, a group count, then page, offset and count per group), followed by page data and
 * records with 16-byte headers. Jobs are built with CreateNew, SetDocument, AppendPageFile,
 * AddRecord and Save, then reopened with Open or OpenForEdit. The tests check extracted .pag
 * files, record order, refused inputs, locking and the lifetime of temporary files.
 */
#include "engine/jobstore/SpoolFile.h"
#include "platform/vcl/SysUtils.h"
#include "tests/jobstore/JobFixture.h"
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The record is zero-initialised first, so every field the helper does not set stays zero and
// BytesOf comparisons after a round trip are stable.
THeadingRecord Heading(const std::string &text, int page, int level) {
  THeadingRecord r{};
  SetFieldText(r.Text, sizeof(r.Text), text, 254);
  r.Page = page;
  r.Level = level;
  return r;
}

TBookmarkRecord Bookmark(const std::string &name, int page) {
  TBookmarkRecord r{};
  SetFieldText(r.Name, sizeof(r.Name), name, 254);
  r.Page = page;
  return r;
}

THyperlinkRecord Link(const std::string &text, int page) {
  THyperlinkRecord r{};
  SetFieldText(r.Text, sizeof(r.Text), text, 254);
  r.Page = page;
  SetFieldText(r.Address, sizeof(r.Address), "http://example.org/", 254);
  // Length holds the byte count of the link text.
  r.Length = static_cast<std::int32_t>(text.size());
  return r;
}

// Raw bytes of a record. They are compared with ReadRecord's output to show that a record is
// stored and read back whole.
template <typename T> Bytes BytesOf(const T &record) {
  const auto *p = reinterpret_cast<const unsigned char *>(&record);
  return Bytes(p, p + sizeof(T));
}

struct SpoolFileTest : JobFixture {
  // Contents of each page of the most recent MakeJob, in page order; page i of the job is pages[i
  // - 1].
  std::vector<Bytes> pages;

  // Makes a job of the given page sizes through the ordinary calls.
  std::string MakeJob(const std::string &name, const std::vector<std::size_t> &sizes,
                      const std::string &document = "Report") {
    TSpoolFile job;
    const std::string path = S + name;
    job.CreateNew(path);
    job.SetDocument(document, -1);
    pages.clear();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // Each page gets content keyed by its index and its own page file, so misplaced or swapped
      // pages show up in comparisons.
      pages.push_back(Pattern(sizes[i], unsigned(i + 1)));
      WriteHostFile(Host("page" + std::to_string(i) + ".emf"), pages.back());
      job.AppendPageFile(S + "page" + std::to_string(i) + ".emf");
    }
    job.Save();
    job.Close();
    return path;
  }
};

} // namespace

TEST_F(SpoolFileTest, NewJobIsWrittenInTheStoredLayout) {
  const std::string path = MakeJob("1.dat", {1000, 0, 500}, "Quarterly");
  EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"1.dat"}); // page and temp files gone

  // The whole file, byte for byte.
  Bytes expected;
  // Header block: type 1 and size 268. The size counts the whole block, including these two
  // fields, so the page table starts at offset 268.
  AppendI32(expected, 1);
  AppendI32(expected, 268);
  Bytes name(256, 0);
  // The document name is a length byte followed by the text, zero-padded to 256 bytes.
  name[0] = 9;
  std::memcpy(&name[1], "Quarterly", 9);
  expected.insert(expected.end(), name.begin(), name.end());
  // The OS family byte, then three zero bytes, end the header.
  expected.push_back(GetOSFamily());
  expected.insert(expected.end(), {0, 0, 0});
  // Page table: type 2, size 12, count 3, then an offset and size per page. The record table
  // follows: type 3, size 12, no groups. Data starts at 268 + 12 + 3*8 + 12 = 316; the empty
  // second page and the third both start at 316 + 1000 = 1316.
  for (std::int32_t v : {2, 12, 3, 316, 1000, 1316, 0, 1316, 500, 3, 12, 0})
    AppendI32(expected, v);
  for (const Bytes &p : pages)
    expected.insert(expected.end(), p.begin(), p.end());
  const Bytes stored = ReadHostFile(Host("1.dat"));
  // 316 bytes of tables plus 1000 + 0 + 500 bytes of pages gives 1816.
  EXPECT_EQ(stored.size(), 1816u);
  EXPECT_TRUE(stored == expected);
}

TEST_F(SpoolFileTest, StoredJobReadsBackByteForByte) {
  // Includes an empty page and one just past 4096 bytes.
  const std::string path = MakeJob("1.dat", {1000, 0, 500, 4097});
  TSpoolFile job;
  ASSERT_TRUE(job.Open(path));
  // Mode is 0 after Open, 2 after OpenForEdit and 1 after CreateNew, as the other tests check.
  EXPECT_EQ(job.Mode, 0);
  ASSERT_EQ(job.PageCount(), 4);
  TSpoolHeader header{};
  job.GetHeader(header);
  EXPECT_EQ(FieldText(header.DocumentName, 256), "Report");
  EXPECT_EQ(header.OSFamily, GetOSFamily());
  // The temporary number lies in the range 0 to 29999.
  EXPECT_LT(job.TempNumber, 30000);
  EXPECT_GE(job.TempNumber, 0);
  for (int i = 1; i <= 4; ++i) {
    std::string pageFile;
    // Each page is written to a page file named from the object's temporary number and the page
    // index.
    job.ExtractPage(i, true, pageFile);
    // S + N + "_" + i + ".pag": the number and the page stay apart.
    const std::string tail = "_" + std::to_string(i) + ".pag";
    ASSERT_GT(pageFile.size(), S.size() + tail.size()) << pageFile;
    EXPECT_EQ(pageFile.substr(0, S.size()), S);
    EXPECT_EQ(pageFile.substr(pageFile.size() - tail.size()), tail);
    // The part between the spool directory and the tail must be digits only: the temporary number.
    EXPECT_EQ(pageFile.substr(S.size(), pageFile.size() - S.size() - tail.size())
                  .find_first_not_of("0123456789"),
              std::string::npos)
        << pageFile;
    EXPECT_TRUE(ReadHostFile(ql::ToHostPath(pageFile)) == pages[i - 1]) << i;
  }
  EXPECT_TRUE(IsFileLocked(path, false)); // held exclusively while open
  job.Close();
  EXPECT_FALSE(IsFileLocked(path, false));
}

TEST_F(SpoolFileTest, ExtractPageKeepsAnExistingFileUnlessAskedToOverwrite) {
  const std::string path = MakeJob("1.dat", {10, 20});
  TSpoolFile job;
  ASSERT_TRUE(job.Open(path));
  std::string first, second, none;
  // Without overwrite, a second extraction gives the same name and leaves the existing file as it
  // is, even with foreign content. With overwrite, the file is rewritten from the job.
  job.ExtractPage(2, false, first);
  WriteHostFile(ql::ToHostPath(first), {1, 2, 3});
  job.ExtractPage(2, false, second);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(ReadHostFile(ql::ToHostPath(first)) == (Bytes{1, 2, 3}));
  job.ExtractPage(2, true, second);
  EXPECT_TRUE(ReadHostFile(ql::ToHostPath(first)) == pages[1]);
  // Page 0, negative pages and pages past the count (2 here) all set the name to empty.
  for (int outside : {0, -1, 3}) {
    none = "x";
    job.ExtractPage(outside, true, none);
    EXPECT_EQ(none, "") << outside;
  }
}

TEST_F(SpoolFileTest, RecordsGoToTheFrontOfTheirGroupAndGroupsKeepTheirOrder) {
  TSpoolFile job;
  const std::string path = S + "1.dat";
  job.CreateNew(path);
  job.SetDocument("Doc", -1);
  WriteHostFile(Host("p1"), Pattern(100, 1));
  WriteHostFile(Host("p2"), Pattern(50, 2));
  job.AppendPageFile(S + "p1");
  job.AppendPageFile(S + "p2");
  const THeadingRecord heading = Heading("Intro", 2, 1);
  const TBookmarkRecord bookmark = Bookmark("Mark", 2);
  const THyperlinkRecord link = Link("here", 1);
  // Groups are created in the order their key first gets a record: page 2, then 1, then 5.
  job.AddRecord(2, sizeof(heading), rkHeading, &heading);
  job.AddRecord(2, sizeof(bookmark), rkBookmark, &bookmark);
  job.AddRecord(1, sizeof(link), rkHyperlink, &link);
  // Key 5 has no page behind it, and a driver text marker carries no data.
  job.AddRecord(5, 0, rkDriverTextMarker, nullptr); // a key without a page
  job.Save();
  job.Close();

  TSpoolFile read;
  ASSERT_TRUE(read.Open(path));
  ASSERT_EQ(read.Groups.size(), 3u);
  // An empty job takes 292 bytes, plus 8 per page and 12 per group: 292 + 16 + 36 = 344. The
  // records follow the 150 bytes of page data, at 494.
  const std::int32_t dataStart = 292 + 8 * 2 + 12 * 3;
  const std::int32_t recordBase = dataStart + 150;
  EXPECT_EQ(read.Groups[0].Page, 2);
  EXPECT_EQ(read.Groups[0].Count, 2);
  EXPECT_EQ(read.Groups[0].Offset, recordBase);
  EXPECT_EQ(read.Groups[1].Page, 1);
  EXPECT_EQ(read.Groups[1].Count, 1);
  // Page 2's group holds two records, each a 16-byte header plus its data: 264 bytes for a heading
  // and 260 for a bookmark.
  EXPECT_EQ(read.Groups[1].Offset, recordBase + 16 + 264 + 16 + 260);
  EXPECT_EQ(read.Groups[2].Page, 5);
  // A hyperlink's data is 796 bytes.
  EXPECT_EQ(read.Groups[2].Offset, read.Groups[1].Offset + 16 + 796);
  EXPECT_EQ(read.RecordCount(2), 2);
  EXPECT_EQ(read.RecordCount(3), 0);

  std::vector<BYTE> data;
  EXPECT_EQ(read.ReadRecord(2, 0, data), rkBookmark); // the newest first
  EXPECT_TRUE(data == BytesOf(bookmark));
  EXPECT_EQ(read.ReadRecord(2, 1, data), rkHeading);
  EXPECT_TRUE(data == BytesOf(heading));
  EXPECT_EQ(read.ReadRecord(1, 0, data), rkHyperlink);
  EXPECT_TRUE(data == BytesOf(link));
  EXPECT_EQ(read.ReadRecord(5, 0, data), rkDriverTextMarker);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(read.ReadRecord(2, 2, data), 1); // index equal to the count
  EXPECT_EQ(read.ReadRecord(2, -1, data), 1);
  // 1 is ReadRecord's result for a record it cannot give, whether the index is out of range or the
  // page has no group; data is left empty.
  EXPECT_EQ(read.ReadRecord(3, 0, data), 1);
  EXPECT_TRUE(data.empty());

  // CountRecordsOfKind looks only at the one page's records.
  EXPECT_EQ(read.CountRecordsOfKind(2, rkHeading), 1);
  EXPECT_EQ(read.CountRecordsOfKind(2, rkHyperlink), 0);
  EXPECT_EQ(read.CountAllRecordsOfKind(rkHyperlink), 1);
  EXPECT_EQ(read.CountAllRecordsOfKind(rkDriverTextMarker), 0); // key 5 lies past the pages

  // The pages are untouched by the records.
  std::string pageFile;
  read.ExtractPage(2, true, pageFile);
  EXPECT_TRUE(ReadHostFile(ql::ToHostPath(pageFile)) == Pattern(50, 2));
}

// A record's header always states its kind's size, so a record of another
// size would make the records after it in its group unreadable: it is
// refused and nothing is written.
TEST_F(SpoolFileTest, RecordOfAnotherSizeThanItsKindIsRefused) {
  // Each case gives a size that differs from its kind's (heading 264, bookmark 260, hyperlink
  // 796), or an unknown kind.
  struct Case {
    std::int32_t kind, size;
  } cases[] = {{rkHeading, 260}, {rkHeading, 268}, {rkBookmark, 264},
               {rkHyperlink, 0}, {rkPageMode, 8},  {rkDriverTextMarker, 4},
               {99, 1}};
  const THeadingRecord before = Heading("Before", 1, 1);
  const THeadingRecord after = Heading("After", 1, 2);
  for (const Case &c : cases) {
    ResetSpool();
    const std::string what = std::to_string(c.kind) + "/" + std::to_string(c.size);
    const std::string path = S + "1.dat";
    {
      TSpoolFile job;
      job.CreateNew(path);
      // A page count of 1 with no page appended gives the job one empty page.
      job.SetDocument("Doc", 1);
      job.AddRecord(1, sizeof(before), rkHeading, &before);
      const std::vector<BYTE> data(std::size_t(c.size), 0x5A);
      // The refused record leaves the group holding only its earlier record. The heading added
      // afterwards goes in as usual.
      EXPECT_THROW(job.AddRecord(1, c.size, c.kind, data.data()), Exception) << what;
      EXPECT_EQ(job.Groups.size(), 1u) << what;
      EXPECT_EQ(job.Groups[0].Count, 1) << what;
      job.AddRecord(1, sizeof(after), rkHeading, &after);
      job.Save();
      job.Close();
    }
    TSpoolFile read;
    ASSERT_TRUE(read.Open(path)) << what;
    ASSERT_EQ(read.RecordCount(1), 2) << what;
    // Records read back newest first: After, then Before.
    const char *texts[] = {"After", "Before"};
    for (std::int32_t i = 0; i < 2; ++i) {
      std::vector<BYTE> data;
      ASSERT_EQ(read.ReadRecord(1, i, data), rkHeading) << what << " record " << i;
      ASSERT_EQ(data.size(), sizeof(THeadingRecord)) << what;
      THeadingRecord r{};
      std::memcpy(&r, data.data(), sizeof r);
      EXPECT_EQ(FieldText(r.Text, sizeof(r.Text)), texts[i]) << what;
    }
    // 292 bytes, one page entry, one group entry and two headings; nothing of the refused record
    // reached the file.
    EXPECT_EQ(ReadHostFile(Host("1.dat")).size(), std::size_t(292 + 8 + 12 + 2 * (16 + 264)))
        << what;
  }
}

// Offsets and sizes of a job file are 32-bit: a page beyond them is
// refused before anything is copied, never stored cut to 2147483647 bytes.
TEST_F(SpoolFileTest, PageLargerThanAJobFileCanHoldIsRefused) {
  TSpoolFile job;
  job.CreateNew(S + "1.dat");
  job.SetDocument("Huge", -1);
  WriteHostFile(Host("small.emf"), Pattern(100, 1));
  job.AppendPageFile(S + "small.emf");
  WriteHostFile(Host("huge.emf"), {});
  // truncate makes a file one byte past 2147483647 without writing its bytes.
  ASSERT_EQ(truncate(Host("huge.emf").c_str(), off_t(0x80000000u)), 0); // a sparse file
  // CanHoldPage tells whether a page of that size still fits the job's 32-bit offsets and sizes.
  EXPECT_FALSE(job.CanHoldPage(0x80000000LL));
  EXPECT_TRUE(job.CanHoldPage(100));
  // The refusal leaves the page count at 1 and the page file where it was.
  EXPECT_THROW(job.AppendPageFile(S + "huge.emf"), EWriteError);
  EXPECT_EQ(job.PageCount(), 1);
  EXPECT_TRUE(std::filesystem::exists(Host("huge.emf"))); // the page file stays
  job.Save();
  job.Close();
  // 292 bytes, plus one 8-byte page entry, plus the 100-byte small page.
  EXPECT_EQ(ReadHostFile(Host("1.dat")).size(), std::size_t(292 + 8 + 100));
}

TEST_F(SpoolFileTest, CountAllRecordsOfKindAddsEveryGroupOfAPage) {
  const std::string path = MakeJob("1.dat", {10});
  TSpoolFile edit;
  ASSERT_TRUE(edit.OpenForEdit(path));
  // The job has no records yet; both headings go into one group for page 1.
  const THeadingRecord a = Heading("A", 1, 1), b = Heading("B", 1, 2);
  edit.AddRecord(1, sizeof(a), rkHeading, &a);
  edit.AddRecord(1, sizeof(b), rkHeading, &b);
  edit.Save();
  edit.Close();
  TSpoolFile read;
  ASSERT_TRUE(read.Open(path));
  EXPECT_EQ(read.CountAllRecordsOfKind(rkHeading), 2);
  EXPECT_EQ(read.CountAllRecordsOfKind(rkBookmark), 0);
}

TEST_F(SpoolFileTest, EditingAJobWithoutRecordsKeepsItsPages) {
  const std::string path = MakeJob("1.dat", {1000, 0, 500});
  const Bytes before = ReadHostFile(Host("1.dat"));
  {
    TSpoolFile edit;
    ASSERT_TRUE(edit.OpenForEdit(path));
    EXPECT_EQ(edit.Mode, 2);
    EXPECT_EQ(edit.PageCount(), 3);
    const TBookmarkRecord mark = Bookmark("B", 3);
    // The first record adds a 12-byte group entry, so the page data moves from 316 to 328 while
    // staying intact.
    edit.AddRecord(3, sizeof(mark), rkBookmark, &mark);
    edit.Save();
  } // freed without Close: the destructor closes
  EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"1.dat"});
  TSpoolFile read;
  ASSERT_TRUE(read.Open(path));
  EXPECT_EQ(read.Pages[0].Offset, 316 + 12);
  for (int i = 1; i <= 3; ++i) {
    std::string f;
    read.ExtractPage(i, true, f);
    EXPECT_TRUE(ReadHostFile(ql::ToHostPath(f)) == pages[i - 1]) << i;
  }
  std::vector<BYTE> data;
  EXPECT_EQ(read.ReadRecord(3, 0, data), rkBookmark);
  EXPECT_EQ(FieldText(data.data(), 256), "B");
  // The file grows by the group entry plus one bookmark record: 12 + 16 + 260.
  EXPECT_EQ(ReadHostFile(Host("1.dat")).size(), before.size() + 12 + 16 + 260);
}

TEST_F(SpoolFileTest, EditingAJobWithRecordsKeepsThem) {
  const std::string path = MakeJob("1.dat", {300, 40});
  const THeadingRecord h1 = Heading("One", 1, 1), h2 = Heading("Two", 2, 2);
  const TBookmarkRecord m2 = Bookmark("M", 2);
  {
    TSpoolFile edit;
    ASSERT_TRUE(edit.OpenForEdit(path));
    edit.AddRecord(1, sizeof(h1), rkHeading, &h1);
    edit.AddRecord(2, sizeof(h2), rkHeading, &h2);
    edit.Save();
    edit.Close();
  }
  {
    TSpoolFile edit;
    ASSERT_TRUE(edit.OpenForEdit(path));
    // The groups from the first edit are read back. The second edit adds to page 2's group and
    // creates one for page 3.
    ASSERT_EQ(edit.Groups.size(), 2u);
    edit.AddRecord(2, sizeof(m2), rkBookmark, &m2);
    const THyperlinkRecord l3 = Link("three", 3);
    edit.AddRecord(3, sizeof(l3), rkHyperlink, &l3);
    edit.Save();
    edit.Close();
  }
  TSpoolFile read;
  ASSERT_TRUE(read.Open(path));
  ASSERT_EQ(read.Groups.size(), 3u);
  // Groups keep the order in which they were first made: 1 and 2 from the first edit, 3 from the
  // second.
  EXPECT_EQ(read.Groups[0].Page, 1);
  EXPECT_EQ(read.Groups[1].Page, 2);
  EXPECT_EQ(read.Groups[2].Page, 3);
  std::vector<BYTE> data;
  EXPECT_EQ(read.ReadRecord(1, 0, data), rkHeading);
  EXPECT_TRUE(data == BytesOf(h1));
  // The bookmark from the second edit comes before the heading from the first.
  EXPECT_EQ(read.ReadRecord(2, 0, data), rkBookmark);
  EXPECT_TRUE(data == BytesOf(m2));
  EXPECT_EQ(read.ReadRecord(2, 1, data), rkHeading);
  EXPECT_TRUE(data == BytesOf(h2));
  EXPECT_EQ(read.ReadRecord(3, 0, data), rkHyperlink);
  for (int i = 1; i <= 2; ++i) {
    std::string f;
    read.ExtractPage(i, true, f);
    EXPECT_TRUE(ReadHostFile(ql::ToHostPath(f)) == pages[i - 1]) << i;
  }
  // Tables, pages and records end exactly at the end of the file.
  const std::int64_t end = read.Groups[2].Offset + 16 + 796;
  EXPECT_EQ(std::int64_t(ReadHostFile(Host("1.dat")).size()), end);
}

TEST_F(SpoolFileTest, CloseWithoutSaveLeavesNoNewJobAndTheEditedJobUnchanged) {
  {
    TSpoolFile job;
    job.CreateNew(S + "2.dat");
    job.SetDocument("x", -1);
    WriteHostFile(Host("p"), Pattern(10, 1));
    job.AppendPageFile(S + "p");
    // Closing without Save leaves no 2.dat. The page file p went with the append, and the
    // temporary files go with the close.
    job.Close();
  }
  EXPECT_TRUE(SpoolFiles().empty());
  const std::string path = MakeJob("1.dat", {64});
  const Bytes before = ReadHostFile(Host("1.dat"));
  {
    TSpoolFile edit;
    ASSERT_TRUE(edit.OpenForEdit(path));
    const TBookmarkRecord m = Bookmark("M", 1);
    edit.AddRecord(1, sizeof(m), rkBookmark, &m);
    // Close without Save discards the added record, so 1.dat keeps its bytes.
    edit.Close();
  }
  EXPECT_TRUE(ReadHostFile(Host("1.dat")) == before);
  EXPECT_EQ(SpoolFiles(), (std::vector<std::string>{"1.dat"}));
}

// A new job never takes the place of another: a job name taken by the time
// it is saved goes on to the next free number. Other names are replaced.
TEST_F(SpoolFileTest, CreateNewClosesTheOpenJobAndANewJobReplacesNoJob) {
  const std::string first = MakeJob("1.dat", {64});
  const Bytes before = ReadHostFile(Host("1.dat"));
  MakeJob("2.dat", {8});
  TSpoolFile job;
  ASSERT_TRUE(job.Open(first));
  // CreateNew on an open job closes it first, then starts an empty new job.
  job.CreateNew(S + "1.dat"); // closes and starts again
  EXPECT_EQ(job.Mode, 1);
  EXPECT_EQ(job.PageCount(), 0);
  EXPECT_TRUE(job.Groups.empty());
  job.SetDocument("New", -1);
  job.Save();
  job.Close();
  // 1.dat and 2.dat both exist, so the save goes to the next free number, 3.dat, and SavedName
  // reports it.
  EXPECT_EQ(job.SavedName(), S + "3.dat");
  EXPECT_TRUE(ReadHostFile(Host("1.dat")) == before);
  TSpoolFile read;
  ASSERT_TRUE(read.Open(S + "3.dat"));
  EXPECT_EQ(read.PageCount(), 0);
  TSpoolHeader header{};
  read.GetHeader(header);
  EXPECT_EQ(FieldText(header.DocumentName, 256), "New");
  // A job with no pages and no groups is just the three blocks: 268 + 12 + 12 = 292.
  EXPECT_EQ(ReadHostFile(Host("3.dat")).size(), 292u);
  read.Close();

  WriteHostFile(Host("other.job"), Pattern(500, 2));
  // A name that is not a job number is simply overwritten: the 500 bytes give way to the 292-byte
  // job.
  job.CreateNew(S + "other.job");
  job.SetDocument("Other", -1);
  job.Save();
  job.Close();
  EXPECT_EQ(job.SavedName(), S + "other.job");
  EXPECT_EQ(ReadHostFile(Host("other.job")).size(), 292u);
}

TEST_F(SpoolFileTest, OpenRefusesMissingBusyAndReadOnlyFiles) {
  const std::string path = MakeJob("1.dat", {8});
  const std::string other = MakeJob("2.dat", {8, 8});
  TSpoolFile holder, job;
  ASSERT_TRUE(job.Open(other));
  EXPECT_FALSE(job.Open(S + "9.dat"));
  EXPECT_FALSE(job.OpenForEdit(S + "9.dat"));
  ASSERT_TRUE(holder.Open(path));
  EXPECT_FALSE(job.Open(path)); // held by another object of this process
  EXPECT_FALSE(job.OpenForEdit(path));
  holder.Close();
  // With the file read-only, neither Open nor OpenForEdit succeeds.
  ASSERT_EQ(chmod(Host("1.dat").c_str(), 0444), 0);
  EXPECT_FALSE(job.Open(path));
  EXPECT_FALSE(job.OpenForEdit(path));
  // A refused open changes nothing: the job open before stays open.
  EXPECT_TRUE(job.IsOpen);
  EXPECT_EQ(job.PageCount(), 2);
}

// Only a file that starts as a job file does is a job: text, random bytes
// or a job whose blocks are changed are refused like a file in use.
TEST_F(SpoolFileTest, FilesThatAreNoJobFilesDoNotOpen) {
  MakeJob("1.dat", {8});
  const Bytes job = ReadHostFile(Host("1.dat"));
  // Returns a copy of the good job with one 32-bit field replaced at the given byte offset.
  auto changed = [&](std::size_t at, std::int32_t value) {
    Bytes bytes = job;
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  const std::string text = "my-host\n";
  // The changed fields are the header's type (offset 0) and size (4), and the page table's type
  // (268) and size (272).
  const struct {
    const char *what;
    Bytes bytes;
  } cases[] = {
      {"text", Bytes(text.begin(), text.end())},
      {"random bytes", Pattern(4096, 9)},
      {"empty", {}},
      {"header type", changed(0, 2)},
      {"header size", changed(4, 267)},
      {"page table type", changed(268, 3)},
      {"page table size", changed(272, 0)},
  };
  TSpoolFile open;
  ASSERT_TRUE(open.Open(MakeJob("2.dat", {8, 8})));
  for (const auto &c : cases) {
    WriteHostFile(Host("3.dat"), c.bytes);
    EXPECT_FALSE(open.Open(S + "3.dat")) << c.what;
    EXPECT_FALSE(open.OpenForEdit(S + "3.dat")) << c.what;
    EXPECT_EQ(open.PageCount(), 2) << c.what; // the job open before stays open
  }
  // The same bytes, unchanged, do open, so each refusal comes from the content and not from the
  // name 3.dat.
  WriteHostFile(Host("3.dat"), job);
  EXPECT_TRUE(open.Open(S + "3.dat"));
}

// Page files of objects alive at the same time never share a name, whatever
// numbers the objects drew, and a page file an object did not write itself
// is never taken for a page; an object's page files go when it is closed.
TEST_F(SpoolFileTest, PageFilesNeverCollideAndGoWithTheirObject) {
  // 23 pages of sizes 16 to 38, so that page 23 exists for the name clash below.
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < 23; ++i)
    sizes.push_back(16 + i);
  const std::string path = MakeJob("1.dat", sizes);
  const std::string copy = S + "2.dat";
  ASSERT_TRUE(CopyFileA(path.c_str(), copy.c_str(), TRUE));
  TSpoolFile a, b, c;
  ASSERT_TRUE(a.Open(path));
  ASSERT_TRUE(b.Open(copy));
  ASSERT_TRUE(c.Open(MakeJob("3.dat", {8, 8})));
  // 12 with page 3 and 1 with page 23 once ran together to one name; two
  // objects of one number share every name.
  a.TempNumber = 12;
  b.TempNumber = 1;
  c.TempNumber = 12;
  // Left by an object that died: never taken for a page.
  for (const char *left : {"123.pag", "12_3.pag", "1_23.pag", "122.pag", "12_2.pag"})
    WriteHostFile(Host(left), {0xEE});
  std::string pa, pb, pc;
  a.ExtractPage(3, false, pa);
  b.ExtractPage(23, false, pb);
  c.ExtractPage(2, false, pc);
  // Names must differ across objects, and each file must hold the job's page rather than a
  // leftover 0xEE byte.
  EXPECT_NE(pa, pb);
  EXPECT_NE(pa, pc);
  EXPECT_TRUE(ReadHostFile(ql::ToHostPath(pa)) == Pattern(sizes[2], 3)) << pa;
  EXPECT_TRUE(ReadHostFile(ql::ToHostPath(pb)) == Pattern(sizes[22], 23)) << pb;
  EXPECT_TRUE(ReadHostFile(ql::ToHostPath(pc)) == Pattern(8, 2)) << pc;
  a.Close();
  b.Close();
  c.Close();
  // Closing an object deletes the page files it wrote.
  for (const std::string &name : {pa, pb, pc})
    EXPECT_FALSE(FileExists(name)) << name;
  for (const std::string &name : SpoolFiles())
    EXPECT_EQ(name.find("pag.tmp"), std::string::npos) << name;
}

TEST_F(SpoolFileTest, SetDocumentCutsTheNameAndStoresTheFamily) {
  // The first number of the version, 2, becomes the stored OS family.
  std::ofstream(machine.file("version")) << "2 4 0\n";
  TSpoolFile job;
  job.CreateNew(S + "1.dat");
  // 300 characters are cut to 255, the most the length byte can state, and the count 7 becomes the
  // page count.
  job.SetDocument(std::string(300, 'n'), 7);
  EXPECT_EQ(job.Header.DocumentName[0], 255);
  EXPECT_EQ(FieldText(job.Header.DocumentName, 256), std::string(255, 'n'));
  EXPECT_EQ(job.Header.OSFamily, 2);
  EXPECT_EQ(job.Header.BlockType, 1);
  EXPECT_EQ(job.Header.BlockSize, 268);
  EXPECT_EQ(job.PageBlock.BlockType, 2);
  EXPECT_EQ(job.PageBlock.BlockSize, 12);
  EXPECT_EQ(job.PageCount(), 7);
  // A second call replaces the name. With -1 on a job with no pages, the count becomes 0.
  job.SetDocument("short", -1);
  EXPECT_EQ(job.PageCount(), 0);
  EXPECT_EQ(job.Header.DocumentName[6], 0); // zeros after the text
}

// The page table always matches the entries written: a count given after
// the pages cuts the table or adds empty pages, and appending counts the
// pages appended whatever count was given before them.
TEST_F(SpoolFileTest, PageCountsThatDisagreeWithTheAppendedPages) {
  struct Case {
    std::int32_t before, after; // SetDocument's count before and after the pages; -2: no call
    std::int32_t stored;
  };
  // {-1,5,5} adds three empty pages after the two appended; {-1,1,1} cuts the table to one entry;
  // {4,-2,2} shows appending counts its own pages; {-1,0,0} leaves no pages.
  const Case cases[] = {{-1, 5, 5}, {-1, 1, 1}, {4, -2, 2}, {-1, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " " << c.after);
    ResetSpool();
    TSpoolFile job;
    job.CreateNew(S + "1.dat");
    job.SetDocument("Doc", c.before);
    for (unsigned i = 1; i <= 2; ++i) {
      WriteHostFile(Host("p"), Pattern(100 * i, i));
      job.AppendPageFile(S + "p");
    }
    if (c.after != -2)
      job.SetDocument("Doc", c.after);
    job.Save();
    job.Close();
    TSpoolFile read;
    ASSERT_TRUE(read.Open(S + "1.dat"));
    ASSERT_EQ(read.PageCount(), c.stored);
    // The table takes 8 bytes per listed page, yet the data of both appended pages (300 bytes)
    // stays in the file even when fewer pages are listed.
    const std::int32_t dataStart = 292 + 8 * c.stored;
    for (std::int32_t i = 1; i <= c.stored; ++i) {
      std::string f;
      read.ExtractPage(i, true, f);
      // Pages past the second are empty.
      const Bytes expected = i <= 2 ? Pattern(100 * unsigned(i), unsigned(i)) : Bytes{};
      EXPECT_TRUE(ReadHostFile(ql::ToHostPath(f)) == expected) << i;
      EXPECT_GE(read.Pages[i - 1].Offset, dataStart) << i;
    }
    EXPECT_EQ(ReadHostFile(Host("1.dat")).size(), std::size_t(dataStart + 300));
  }
}

TEST_F(SpoolFileTest, NothingHappensWithoutAnOpenJob) {
  TSpoolFile job;
  WriteHostFile(Host("p"), Pattern(10, 1));
  // With no job created or opened, appending, adding records and saving do nothing; extraction
  // gives an empty name and reads find nothing.
  job.AppendPageFile(S + "p");
  const THeadingRecord h = Heading("x", 1, 1);
  job.AddRecord(1, sizeof(h), rkHeading, &h);
  job.Save();
  std::string name = "x";
  job.ExtractPage(1, true, name);
  std::vector<BYTE> data;
  EXPECT_EQ(name, "");
  EXPECT_EQ(job.RecordCount(1), 0);
  EXPECT_EQ(job.CountRecordsOfKind(1, rkHeading), 0);
  EXPECT_EQ(job.CountAllRecordsOfKind(rkHeading), 0);
  EXPECT_EQ(job.ReadRecord(1, 0, data), 1);
  EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"p"}); // the page file stays
  job.CreateNew(S + "1.dat");
  job.AppendPageFile(S + "missing"); // a missing page file is ignored
  EXPECT_EQ(job.PageCount(), 0);
}

TEST_F(SpoolFileTest, TemporaryFilesLiveWhileAJobIsBuilt) {
  TSpoolFile job;
  job.CreateNew(S + "1.dat");
  // While a job is built, three temporary files named from the temporary number exist and are held
  // locked until Close removes them.
  const std::string t = std::to_string(job.TempNumber);
  std::vector<std::string> expected{t + "act.tmp", t + "job.tmp", t + "save.tmp"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SpoolFiles(), expected);
  for (const std::string &name : expected)
    EXPECT_TRUE(IsFileLocked(S + name, true)) << name;
  job.Close();
  EXPECT_TRUE(SpoolFiles().empty());
}
