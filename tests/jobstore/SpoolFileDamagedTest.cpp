// Job files that are cut short or carry counts, offsets and sizes that do
// not fit the file: they read as jobs with fewer (or no) pages, groups and
// records, and nothing is read or allocated beyond the file.
#include "engine/jobstore/SpoolFile.h"
#include "platform/vcl/SysUtils.h"
#include "tests/jobstore/JobFixture.h"

namespace {

struct DamagedJobTest : JobFixture {
  Bytes good;
  std::vector<Bytes> pages{Pattern(40, 1), Pattern(0, 2), Pattern(30, 3)};
  // Offsets in `good`.
  static constexpr std::size_t PageCountAt = 276;
  static constexpr std::size_t RecordTableAt = 280 + 8 * 3;
  static constexpr std::size_t GroupCountAt = RecordTableAt + 8;
  static constexpr std::size_t FirstGroupAt = RecordTableAt + 12;

  void SetUp() override {
    JobFixture::SetUp();
    TSpoolFile job;
    job.CreateNew(S + "good.dat");
    job.SetDocument("Doc", -1);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      WriteHostFile(Host("p"), pages[i]);
      job.AppendPageFile(S + "p");
    }
    THeadingRecord h{};
    h.Page = 1;
    TBookmarkRecord b{};
    b.Page = 3;
    job.AddRecord(1, sizeof(h), rkHeading, &h);
    job.AddRecord(1, sizeof(b), rkBookmark, &b);
    job.AddRecord(3, sizeof(b), rkBookmark, &b);
    job.Save();
    job.Close();
    good = ReadHostFile(Host("good.dat"));
  }

  std::string Store(const Bytes &bytes) {
    WriteHostFile(Host("bad.dat"), bytes);
    return S + "bad.dat";
  }

  // Runs every reading operation; page extraction may only fail with a
  // stream error.
  void ReadAll(TSpoolFile &job) {
    TSpoolHeader header{};
    job.GetHeader(header);
    for (int i = 0; i <= job.PageCount() + 1; ++i) {
      std::string name;
      try {
        job.ExtractPage(i, true, name);
      } catch (const EStreamError &) {
      }
    }
    for (const TRecordGroup &g : std::vector<TRecordGroup>(job.Groups)) {
      for (int k = 0; k <= job.RecordCount(g.Page); ++k) {
        std::vector<BYTE> data;
        if (job.ReadRecord(g.Page, k, data) == 1) {
          EXPECT_TRUE(data.empty());
        }
      }
      job.CountRecordsOfKind(g.Page, rkBookmark);
    }
    job.CountAllRecordsOfKind(rkHeading);
  }
};

} // namespace

TEST_F(DamagedJobTest, TruncationsReadAsShorterJobs) {
  // Every length through the tables and the first records, then a spread
  // over the rest of the file.
  for (std::size_t length = 0; length < good.size(); length += length < FirstGroupAt + 64 ? 1 : 7) {
    const std::string path = Store(Bytes(good.begin(), good.begin() + long(length)));
    TSpoolFile job;
    // Without the header's block type and size it is no job file.
    if (length < 8) {
      EXPECT_FALSE(job.Open(path)) << length;
      continue;
    }
    ASSERT_TRUE(job.Open(path)) << length;
    // Only table entries that lie wholly in the file count.
    const std::size_t pagesFit = length >= 280 ? (length - 280) / 8 : 0;
    EXPECT_EQ(std::size_t(job.PageCount()), std::min<std::size_t>(3, pagesFit)) << length;
    EXPECT_LE(job.Groups.size(), 2u);
    if (length < FirstGroupAt) {
      EXPECT_TRUE(job.Groups.empty()) << length;
    }
    ReadAll(job);
    // A page that lies wholly inside what is left reads back unchanged.
    for (int i = 1; i <= job.PageCount(); ++i) {
      const TPageEntry &p = job.Pages[i - 1];
      if (std::size_t(p.Offset) + std::size_t(p.Size) > length)
        continue;
      std::string name;
      job.ExtractPage(i, true, name);
      EXPECT_TRUE(ReadHostFile(ql::ToHostPath(name)) == pages[i - 1]) << length << " " << i;
    }
  }
}

TEST_F(DamagedJobTest, TruncatedJobsCanBeEditedWithoutHarm) {
  for (std::size_t length : {8ul, 100ul, 279ul, 290ul, good.size() - 200, good.size() - 1}) {
    const std::string path = Store(Bytes(good.begin(), good.begin() + long(length)));
    {
      TSpoolFile edit;
      ASSERT_TRUE(edit.OpenForEdit(path)) << length;
      THeadingRecord h{};
      edit.AddRecord(2, sizeof(h), rkHeading, &h);
      try {
        edit.Save();
      } catch (const EStreamError &) {
      }
    }
    TSpoolFile job;
    ASSERT_TRUE(job.Open(path)) << length;
    std::vector<BYTE> data;
    EXPECT_EQ(job.ReadRecord(2, 0, data), rkHeading) << length;
    ReadAll(job);
  }
}

TEST_F(DamagedJobTest, CountsPastTheEndAreCutToTheFile) {
  struct Case {
    std::size_t at;
    std::int32_t value;
    int pages;
    int groups;
  };
  const Case cases[] = {
      {PageCountAt, 0x7FFFFFFF, int((good.size() - 280) / 8), 0}, // no record table left
      {PageCountAt, -5, 0, -1},                                   // read as no pages
      {PageCountAt, std::int32_t(0x80000000), 0, -1},
      {GroupCountAt, 0x7FFFFFFF, 3, int((good.size() - FirstGroupAt) / 12)},
      {GroupCountAt, -1, 3, 0},
  };
  for (const Case &c : cases) {
    Bytes bad = good;
    PutI32(bad, c.at, c.value);
    TSpoolFile job;
    ASSERT_TRUE(job.Open(Store(bad))) << c.at << " " << c.value;
    EXPECT_EQ(job.PageCount(), c.pages) << c.value;
    EXPECT_EQ(std::int64_t(job.Pages.size()), job.PageCount());
    if (c.groups >= 0) {
      EXPECT_EQ(int(job.Groups.size()), c.groups) << c.value;
    }
    ReadAll(job);
  }
}

TEST_F(DamagedJobTest, PagesOutsideTheFileRaiseAStreamError) {
  const std::pair<std::int32_t, std::int32_t> entries[] = {
      {std::int32_t(good.size()), 1}, // offset at the end
      {10, -1},                       // negative size
      {-4, 8},                        // negative offset
      {300, 0x7FFFFFFF},              // size far past the end
  };
  for (const auto &[offset, size] : entries) {
    Bytes bad = good;
    PutI32(bad, 280, offset);
    PutI32(bad, 284, size);
    TSpoolFile job;
    ASSERT_TRUE(job.Open(Store(bad)));
    std::string name;
    EXPECT_THROW(job.ExtractPage(1, true, name), EStreamError) << offset << " " << size;
    job.ExtractPage(3, true, name); // the others still read
    EXPECT_TRUE(ReadHostFile(ql::ToHostPath(name)) == pages[2]);
  }
}

TEST_F(DamagedJobTest, BadRecordsReadAsMissing) {
  TSpoolFile probe;
  ASSERT_TRUE(probe.Open(Store(good)));
  const std::size_t group1 = std::size_t(probe.Groups[0].Offset); // page 1: bookmark, heading
  probe.Close();
  struct Case {
    std::size_t at;
    std::int32_t value;
    int first;  // ReadRecord(1, 0)
    int second; // ReadRecord(1, 1)
  };
  const Case cases[] = {
      {group1 + 12, -1, 1, 1},         // negative length
      {group1 + 12, 0x7FFFFFF0, 1, 1}, // length far past the end: nothing allocated
      {group1 + 8, 9, 1, rkHeading},   // unknown kind
      {group1 + 8, -3, 1, rkHeading},
      {FirstGroupAt + 4, 0x7FFFFFF0, 1, 1}, // group offset past the end
      {FirstGroupAt + 4, -16, 1, 1},
      {FirstGroupAt + 8, 1000000, rkBookmark, rkHeading}, // count past the end
  };
  for (const Case &c : cases) {
    Bytes bad = good;
    PutI32(bad, c.at, c.value);
    TSpoolFile job;
    ASSERT_TRUE(job.Open(Store(bad)));
    std::vector<BYTE> data;
    EXPECT_EQ(job.ReadRecord(1, 0, data), c.first) << c.at << " " << c.value;
    if (c.first == 1) {
      EXPECT_TRUE(data.empty());
    }
    EXPECT_EQ(job.ReadRecord(1, 1, data), c.second) << c.at << " " << c.value;
    EXPECT_LE(std::size_t(job.RecordCount(1)), bad.size() / 16);
    ReadAll(job);
  }
}

// Groups that all claim the same records (the file holds them once) count
// them once between them: reading and editing such a job takes time and room
// in proportion to the file, not to the number of groups times its size.
TEST_F(DamagedJobTest, OverlappingGroupsShareTheRecordsTheFileHolds) {
  const std::int32_t groups = 4000;
  Bytes bad(good.begin(), good.begin() + long(RecordTableAt));
  AppendI32(bad, 3);
  AppendI32(bad, 12);
  AppendI32(bad, groups);
  const std::int32_t dataStart = std::int32_t(RecordTableAt) + 12 + 12 * groups;
  for (std::int32_t j = 0; j < groups; ++j) {
    AppendI32(bad, 1);         // every group is page 1's
    AppendI32(bad, dataStart); // and starts at the same place
    AppendI32(bad, 0x7FFFFFFF);
  }
  for (std::int32_t r = 0; r < 64; ++r) { // 64 data-less headings
    for (std::int32_t v : {5, 16, std::int32_t(rkHeading), 0})
      AppendI32(bad, v);
  }
  // The page table points at nothing; only the records matter here.
  for (std::size_t at = 280; at < RecordTableAt; ++at)
    bad[at] = 0;
  const std::string path = Store(bad);
  {
    TSpoolFile job;
    ASSERT_TRUE(job.Open(path));
    ASSERT_EQ(job.Groups.size(), std::size_t(groups));
    std::int64_t claimed = 0;
    for (const TRecordGroup &g : job.Groups)
      claimed += g.Count;
    EXPECT_LE(claimed, std::int64_t(bad.size() - std::size_t(dataStart)) / 16);
    EXPECT_EQ(job.RecordCount(1), 64);
    EXPECT_EQ(job.CountRecordsOfKind(1, rkHeading), 64);
    EXPECT_EQ(job.CountAllRecordsOfKind(rkHeading), 64);
  }
  TSpoolFile edit;
  ASSERT_TRUE(edit.OpenForEdit(path));
  THeadingRecord h{};
  edit.AddRecord(1, sizeof(h), rkHeading, &h);
  edit.Save();
  edit.Close();
  // The edited job carries each stored record once.
  EXPECT_LE(ReadHostFile(Host("bad.dat")).size(), bad.size() + 16 + sizeof(h));
  TSpoolFile job;
  ASSERT_TRUE(job.Open(path));
  EXPECT_EQ(job.CountAllRecordsOfKind(rkHeading), 65);
}
