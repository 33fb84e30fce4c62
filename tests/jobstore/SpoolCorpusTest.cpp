// Spool files printed on Windows 2000 machines become jobs whose pages are
// the metafiles they carry.
#include "engine/jobstore/JobStoreExports.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/base/WinNls.h"
#include "tests/jobstore/JobFixture.h"
#include "tests/support/CorpusPath.h"

namespace {

// What the file says of itself: its page metafiles (the data of its
// metafile records) and the file-name part of the name in its header.
struct SpoolContents {
  std::vector<Bytes> pages;
  std::vector<std::size_t> pageEnds; // offset after each page's metafile
  std::string name;
};

SpoolContents Inspect(const Bytes &spool) {
  SpoolContents contents;
  const std::size_t headerSize = std::size_t(I32(spool, 4));
  std::u16string wide;
  for (std::size_t at = std::size_t(I32(spool, 8)); at + 1 < headerSize; at += 2) {
    const char16_t c = char16_t(spool[at] | spool[at + 1] << 8);
    if (c == 0)
      break;
    wide += c;
  }
  const std::string name = ql::WideToAnsi(wide);
  contents.name =
      name.substr(name.find_last_of("\\:") == std::string::npos ? 0 : name.find_last_of("\\:") + 1);
  // Records: type, size, data. Page metafiles are the metafile records
  // (plain, form, monochrome and metafile data); the others carry fonts,
  // device modes and offsets.
  for (std::size_t at = headerSize; at + 8 <= spool.size();) {
    const std::int32_t type = I32(spool, at);
    const std::size_t size = std::size_t(std::uint32_t(I32(spool, at + 4)));
    if (at + 8 + size > spool.size())
      break;
    if (type == 0x01 || (type >= 0x09 && type <= 0x0C)) {
      contents.pages.emplace_back(spool.begin() + long(at + 8),
                                  spool.begin() + long(at + 8 + size));
      contents.pageEnds.push_back(at + 8 + size);
    }
    at += 8 + size;
  }
  return contents;
}

} // namespace

struct SpoolCorpusTest : JobFixture {};

TEST_F(SpoolCorpusTest, EveryCorpusSpoolFileBecomesAJob) {
  const std::vector<std::string> files = CorpusFiles("spool");
  if (files.empty())
    GTEST_SKIP() << "corpus not present";
  for (const std::string &file : files) {
    ResetSpool();
    const Bytes spool = ReadHostFile(file);
    const SpoolContents expected = Inspect(spool);
    WriteHostFile(Host("00002.SPL"), spool);
    ASSERT_EQ(ScanForPrintedJobs(), 1) << file;
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{"1.dat"}) << file;
    TSpoolFile job;
    ASSERT_TRUE(job.Open(S + "1.dat")) << file;
    EXPECT_EQ(FieldText(job.Header.DocumentName, 256), expected.name) << file;
    ASSERT_EQ(std::size_t(job.PageCount()), expected.pages.size()) << file;
    for (int i = 1; i <= job.PageCount(); ++i) {
      std::string page;
      job.ExtractPage(i, true, page);
      EXPECT_TRUE(ReadHostFile(ql::ToHostPath(page)) == expected.pages[std::size_t(i - 1)])
          << file << " page " << i;
    }
  }
}

// A spool file cut short (a copy that broke off, a disk that filled up)
// gives a job of the pages that lie wholly before the cut, and the spool
// file is kept when a page was lost; one cut inside its first page gives
// no job and is kept.
TEST_F(SpoolCorpusTest, CutCorpusSpoolFileKeepsItsCompletePages) {
  const std::vector<std::string> files = CorpusFiles("spool");
  if (files.empty())
    GTEST_SKIP() << "corpus not present";
  for (const std::string &file : files) {
    const Bytes whole = ReadHostFile(file);
    const SpoolContents expected = Inspect(whole);
    for (std::size_t cut : {std::size_t(30000), whole.size() / 2, whole.size() - 1}) {
      if (cut >= whole.size())
        continue;
      ResetSpool();
      const Bytes spool(whole.begin(), whole.begin() + long(cut));
      WriteHostFile(Host("00002.SPL"), spool);
      ASSERT_EQ(ScanForPrintedJobs(), 1) << file << " cut at " << cut;
      std::size_t complete = 0;
      while (complete < expected.pageEnds.size() && expected.pageEnds[complete] <= cut)
        ++complete;
      // A cut behind the last page leaves every page in the job, and then
      // nothing is kept.
      const bool all = complete == expected.pages.size();
      const std::string kept = complete > 0 ? "incomplete_1.spool" : "unreadable_1.spool";
      std::vector<std::string> names;
      if (complete > 0)
        names.push_back("1.dat");
      if (!all)
        names.push_back(kept);
      EXPECT_EQ(SpoolFiles(), names) << file << " cut at " << cut;
      if (!all) {
        EXPECT_TRUE(ReadHostFile(Host(kept)) == spool) << file << " cut at " << cut;
      }
      if (complete == 0)
        continue;
      TSpoolFile job;
      ASSERT_TRUE(job.Open(S + "1.dat")) << file;
      EXPECT_EQ(FieldText(job.Header.DocumentName, 256), expected.name) << file;
      ASSERT_EQ(std::size_t(job.PageCount()), complete) << file << " cut at " << cut;
      for (int i = 1; i <= job.PageCount(); ++i) {
        std::string page;
        job.ExtractPage(i, true, page);
        EXPECT_TRUE(ReadHostFile(ql::ToHostPath(page)) == expected.pages[std::size_t(i - 1)])
            << file << " cut at " << cut << " page " << i;
      }
    }
  }
}
