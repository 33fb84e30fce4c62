/*
 * Tests ReadPageRecords, which reads the records of one page of a spool job into a TEnumData and
 * takes different kinds of record at different stages. The fixture points the product's registry
 * Root at a scratch folder before GetSpoolFolder is asked for the job's path. WriteJob stores
 * records on page 1, and Read opens the job and runs one stage on a copy of a given context. As
 * the tests show, stage 1 takes hyperlinks and the page extent, and stage 2 takes driver text and
 * the look-ahead.
 */
#include "engine/conversion/PageRendererRecords.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "common/UGlobal.h"
#include "engine/conversion/PageRendererContext.h"
#include "engine/jobstore/SpoolDefs.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"
#include "tests/support/TempMachine.h"

namespace {

struct PageRecords : ::testing::Test {
  TempMachine machine;
  // The job's path on the host, used to edit its bytes directly, kept beside the path in the form
  // the program uses.
  std::string jobHost;
  std::string job;

  void SetUp() override {
    std::filesystem::create_directories(machine.scratch() + "/Spool");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Root ends with a backslash and is set before GetSpoolFolder is called below; the size given
    // counts the terminating NUL, as REG_SZ data does.
    const std::string root = ql::ToWindowsPath(machine.scratch()) + "\\";
    RegSetValueExA(key, "Root", 0, REG_SZ, reinterpret_cast<const BYTE *>(root.c_str()),
                   DWORD(root.size() + 1));
    RegCloseKey(key);
    jobHost = machine.scratch() + "/Spool/job.qlj";
    job = GetSpoolFolder() + "job.qlj";
  }

  // Writes a job whose page 1 holds the records (added in reverse, so they
  // are stored in the order given).
  void WriteJob(const std::vector<std::pair<int32_t, std::vector<uint8_t>>> &records) {
    TSpoolFile f;
    f.CreateNew(job);
    f.SetDocument("doc", 0);
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      f.AddRecord(1, static_cast<int32_t>(it->second.size()), it->first,
                  it->second.empty() ? nullptr : it->second.data());
    f.Save();
    f.Close();
  }

  // Takes the context by value, so each call starts again from the given base.
  TEnumData Read(int stage, TEnumData c = {}) {
    TSpoolFile f;
    EXPECT_TRUE(f.Open(job));
    ReadPageRecords(&f, nullptr, 1, c, stage);
    f.Close();
    return c;
  }
};

std::vector<uint8_t> Hyperlink(const std::string &text, const std::string &address, int32_t length,
                               uint8_t textLengthByte = 0) {
  THyperlinkRecord r{};
  SetFieldText(r.Text, sizeof r.Text, text);
  // A nonzero textLengthByte overwrites the first byte of Text after it is filled; the overlong
  // test uses it to claim 255 characters.
  if (textLengthByte != 0)
    r.Text[0] = textLengthByte;
  SetFieldText(r.Address, sizeof r.Address, address);
  r.TargetPage = 7;
  r.Length = length;
  std::vector<uint8_t> d(sizeof r);
  std::memcpy(d.data(), &r, sizeof r);
  return d;
}

// Writes the values one after another from offset 0 into a zeroed buffer of the given size.
std::vector<uint8_t> Ints(std::initializer_list<int32_t> values, size_t size) {
  std::vector<uint8_t> d(size);
  size_t o = 0;
  for (int32_t v : values) {
    std::memcpy(d.data() + o, &v, 4);
    o += 4;
  }
  return d;
}

TEST_F(PageRecords, EachKindAtItsStage) {
  TDriverTextRecord dt{};
  SetFieldText(dt.Text, sizeof dt.Text, "driver");
  SetFieldText(dt.FaceName, sizeof dt.FaceName, "Arial");
  dt.Width = 120;
  dt.Flags = 4;
  std::vector<uint8_t> driver(sizeof dt);
  std::memcpy(driver.data(), &dt, sizeof dt);
  WriteJob({{rkHyperlink, Hyperlink("link text", "http://x.example", 9)},
            {rkDriverText, driver},
            {rkPageExtent, Ints({0, 0, 2000, 4000}, 32)},
            {rkPageMode, Ints({2}, 4)}});
  TEnumData base;
  base.BitmapWidth = 800;
  base.BitmapHeight = 1000;
  // The extent is 2000 by 4000 against an 800 by 1000 bitmap, so the scales are 800/2000 = 0.4 and
  // 1000/4000 = 0.25.
  TEnumData one = Read(1, base);
  ASSERT_EQ(one.Links.size(), 1u);
  EXPECT_EQ(one.Links[0].Text, "link text");
  EXPECT_EQ(one.Links[0].Address, "http://x.example");
  EXPECT_EQ(one.Links[0].TargetPage, 7);
  EXPECT_EQ(one.Links[0].Length, 9);
  EXPECT_FLOAT_EQ(one.ScaleX, 0.4f);
  EXPECT_FLOAT_EQ(one.ScaleY, 0.25f);
  EXPECT_TRUE(one.DriverRuns.empty());
  EXPECT_EQ(one.LookAhead, 0);

  // Stage 2 leaves the links alone but takes the driver text record. Page mode 2 sets LookAhead to
  // 5, while DriverText stays false with no marker.
  TEnumData two = Read(2, base);
  EXPECT_TRUE(two.Links.empty());
  ASSERT_EQ(two.DriverRuns.size(), 1u);
  EXPECT_EQ(two.DriverRuns[0].Text, "driver");
  EXPECT_EQ(two.DriverRuns[0].FaceName, "Arial");
  EXPECT_EQ(two.DriverRuns[0].Width, 120);
  EXPECT_EQ(two.DriverRuns[0].Flags, 4);
  EXPECT_EQ(two.LookAhead, 5);
  EXPECT_FALSE(two.DriverText);
}

TEST_F(PageRecords, MarkerAtEveryStageAndModeOtherThanTwo) {
  WriteJob({{rkDriverTextMarker, {}}, {rkPageMode, Ints({3}, 4)}});
  // The marker sets DriverText at each stage, and mode 3 leaves LookAhead at 0.
  for (int stage : {1, 2, 3}) {
    TEnumData c = Read(stage);
    EXPECT_TRUE(c.DriverText);
    EXPECT_EQ(c.LookAhead, 0);
  }
}

TEST_F(PageRecords, EmptyPageExtentIsIgnored) {
  // Both corners at (100, 50) give a zero-sized extent, so both scales stay 1.
  WriteJob({{rkPageExtent, Ints({100, 50, 100, 50}, 32)}});
  TEnumData base;
  base.BitmapWidth = 800;
  base.BitmapHeight = 1000;
  TEnumData c = Read(1, base);
  EXPECT_FLOAT_EQ(c.ScaleX, 1.0f);
  EXPECT_FLOAT_EQ(c.ScaleY, 1.0f);
}

TEST_F(PageRecords, OverlongTextFieldsAreCapped) {
  // 254 'a' characters are stored while the first byte claims 255, and the text read back is held
  // to 255 characters.
  WriteJob({{rkHyperlink, Hyperlink(std::string(254, 'a'), "", 1, 255)}});
  TEnumData c = Read(1);
  ASSERT_EQ(c.Links.size(), 1u);
  EXPECT_EQ(c.Links[0].Text.size(), 255u); // a Text(256) holds at most 255 characters
}

TEST_F(PageRecords, RecordOfTheWrongLengthIsSkipped) {
  WriteJob({{rkHyperlink, Hyperlink("x", "http://x.example", 1)}});
  // Rewrite the stored Length of the only record: data start of a job
  // without pages and with one group is 304, the Length field 12 further.
  std::fstream f(jobHost, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(f.good());
  // A stored Length of 10 no longer fits the record, so the record is dropped and no link is read.
  const int32_t shortLength = 10;
  f.seekp(304 + 12);
  f.write(reinterpret_cast<const char *>(&shortLength), 4);
  f.close();
  TEnumData c = Read(1);
  EXPECT_TRUE(c.Links.empty());
}

TEST(PageRecordsNoJob, NothingHappensWithoutAJob) {
  TEnumData c;
  // A null job leaves the context empty.
  ReadPageRecords(nullptr, nullptr, 1, c, 1);
  EXPECT_TRUE(c.Links.empty());
}

} // namespace
