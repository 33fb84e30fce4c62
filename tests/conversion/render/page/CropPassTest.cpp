// The crop pass on one bitmap gives what a new bitmap per page gives.
#include "engine/conversion/CropPass.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "common/ContentBounds.h"
#include "common/UGlobal.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/registry/WinRegistry.h"
#include "platform/vcl/Classes.h"
#include "tests/conversion/render/page/PageFixture.h"
#include "tests/support/MemoryLimit.h"

namespace {

std::string Str(const TRect &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

struct CropPass : ::testing::Test {
  TempMachine machine;

  void SetUp() override {
    ASSERT_TRUE(SetProductRoot(machine));
    std::filesystem::create_directories(machine.scratch() + "/Spool");
  }

  // Pages of different sizes; some leave DC state behind them (a world
  // transform, a map mode, a selected brush, a clip region) that must not
  // reach the next page.
  std::vector<std::string> Pages() {
    std::vector<std::string> pages;
    pages.push_back(RecordMetafile(machine, "big.emf", 400, 300, [](HDC dc) {
      SelectObject(dc, GetStockObject(BLACK_BRUSH));
      PatBlt(dc, 350, 250, 30, 30, PATCOPY);
      SetGraphicsMode(dc, GM_ADVANCED);
      XFORM shift{1, 0, 0, 1, 120, 80};
      SetWorldTransform(dc, &shift);
      SetMapMode(dc, MM_TWIPS);
      HRGN clip = CreateRectRgn(0, 0, 10, 10);
      SelectClipRgn(dc, clip);
      DeleteObject(clip);
    }));
    pages.push_back(RecordMetafile(machine, "small.emf", 120, 90, [](HDC dc) {
      Rectangle(dc, 20, 30, 60, 70);
      TextOutA(dc, 5, 5, "Crop", 4);
    }));
    pages.push_back(RecordMetafile(machine, "blank.emf", 200, 500, [](HDC) {}));
    pages.push_back(RecordMetafile(machine, "wide.emf", 600, 100, [](HDC dc) {
      MoveToEx(dc, 590, 5, nullptr);
      LineTo(dc, 595, 95);
    }));
    pages.push_back(
        RecordMetafile(machine, "again.emf", 400, 300, [](HDC dc) { Ellipse(dc, 2, 3, 40, 50); }));
    return pages;
  }
};

TEST_F(CropPass, EachPageAndTheUnionAsOnANewBitmap) {
  const std::vector<std::string> pages = Pages();
  TCropPass pass;
  TRect all{-1, -1, -1, -1}, expectedAll{-1, -1, -1, -1};
  for (const std::string &page : pages) {
    TRect one{-1, -1, -1, -1}, expected{-1, -1, -1, -1};
    pass.AddPage(page, one);
    AddMetafileContentBounds(page, expected);
    EXPECT_EQ(Str(one), Str(expected)) << page;
    pass.AddPage(page, all);
    AddMetafileContentBounds(page, expectedAll);
    EXPECT_EQ(Str(all), Str(expectedAll)) << page;
  }
}

// A page is measured at the size the renderer gives it: one far wider than
// a page bitmap may be, rendered 1,000 pixels wide, is measured on a small
// bitmap (at its own size it would take half a gigabyte), its content area
// given back in its own pixels; a page the renderer refuses as too large
// is not played at all.
TEST_F(CropPass, PagesAreMeasuredAtTheSizeTheyAreRenderedAt) {
  const std::string wide = RecordMetafile(machine, "wide.emf", 25000, 100,
                                          [](HDC dc) { PatBlt(dc, 100, 10, 50, 50, BLACKNESS); });
  TCropPass pass;
  TRect refused{-1, -1, -1, -1};
  pass.AddPage(wide, refused);
  EXPECT_EQ(Str(refused), "-1,-1,-1,-1");
  TRect scaled{-1, -1, -1, -1};
  pass.AddPage(wide, scaled, 1000);
  EXPECT_LE(scaled.left, 100);
  EXPECT_GE(scaled.right, 150);

  const std::string page = RecordMetafile(machine, "long.emf", 200000, 800, [](HDC dc) {
    PatBlt(dc, 150000, 300, 400, 200, BLACKNESS);
  });
#if QL_MEMORY_LIMITS
  EXPECT_TRUE(RunsWithin(150, [&] {
    TRect r{-1, -1, -1, -1};
    TCropPass().AddPage(page, r, 1000);
    // The box with the margins of a pixel of the 1,000-pixel page.
    return r.left >= 149000 && r.left <= 150000 && r.right >= 150400 && r.right <= 153500 &&
           r.top >= 0 && r.top <= 300 && r.bottom >= 500 && r.bottom <= 800;
  }));
#endif
}

TEST_F(CropPass, RectanglesAroundTheWholePage) {
  // A page is measured unless the rectangle holds all of it, whatever its
  // content; the answer is the one a new bitmap gives.
  const std::vector<std::string> pages = Pages();
  const TRect cases[] = {{0, 0, 400, 300}, {0, 0, 900, 900}, {0, 0, 399, 300}, {0, 0, 400, 299},
                         {1, 0, 400, 300}, {0, 1, 400, 300}, {-1, -1, -1, -1}, {0, 0, 120, 90}};
  TCropPass pass;
  for (const std::string &page : pages)
    for (const TRect &start : cases) {
      TRect r = start, expected = start;
      pass.AddPage(page, r);
      AddMetafileContentBounds(page, expected);
      EXPECT_EQ(Str(r), Str(expected)) << page << " from " << Str(start);
    }
}

TEST_F(CropPass, MissingAndBrokenFiles) {
  TCropPass pass;
  TRect r{-1, -1, -1, -1};
  pass.AddPage(ql::ToWindowsPath(machine.scratch() + "/missing.emf"), r);
  EXPECT_EQ(Str(r), "-1,-1,-1,-1");
  const std::string bad = ql::ToWindowsPath(machine.scratch() + "/bad.emf");
  {
    TFileStream s(bad, fmCreate);
    s.WriteBuffer("not a metafile at all, not at all", 33);
  }
  EXPECT_ANY_THROW(pass.AddPage(bad, r));
  // Also when the rectangle would hold any page.
  TRect whole{0, 0, 100000, 100000};
  EXPECT_ANY_THROW(pass.AddPage(bad, whole));
  // The pass goes on after a page that failed.
  const std::string page = Pages()[1];
  TRect expected{-1, -1, -1, -1};
  pass.AddPage(page, r);
  AddMetafileContentBounds(page, expected);
  EXPECT_EQ(Str(r), Str(expected));
}

TEST_F(CropPass, JobPagesAreMeasuredAndTheirPageFilesRemoved) {
  // The blank page would make the union the whole of the largest page.
  std::vector<std::string> pages = Pages();
  pages.erase(pages.begin() + 2);
  TRect expected{-1, -1, -1, -1};
  for (const std::string &page : pages)
    AddMetafileContentBounds(page, expected);
  const std::string name = GetSpoolFolder() + "job.spl";
  {
    TSpoolFile job;
    job.CreateNew(name);
    job.SetDocument("Doc", int32_t(pages.size()));
    for (const std::string &page : pages)
      job.AppendPageFile(page);
    job.Save();
    job.Close();
  }
  TSpoolFile job;
  ASSERT_TRUE(job.Open(name));
  TRect r{};
  MeasureCropRect(job, int32_t(pages.size()), 0, r);
  EXPECT_EQ(Str(r), Str(expected));
  MeasureCropRect(job, 0, 0, r);
  EXPECT_EQ(Str(r), "-1,-1,-1,-1");
  job.Close();
  for (const auto &e : std::filesystem::directory_iterator(machine.scratch() + "/Spool"))
    EXPECT_NE(e.path().extension(), ".pag");
}

} // namespace
