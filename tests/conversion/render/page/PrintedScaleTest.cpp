// Pages printed with qlprint from metafiles of any reference resolution,
// map mode and frame come out as web pages of their own size: the page's
// extent, its text's size and its text's place all at scale 1.
#include "engine/conversion/PageRenderer.h"
#include "engine/jobstore/JobStoreExports.h"
#include "engine/jobstore/SpoolFile.h"
#include "tests/conversion/render/page/PageFixture.h"
#include "tests/fixtures/PageSizeSet.h"
#include "tests/jobstore/JobFixture.h"
#include "tests/support/RunTool.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

#ifdef QLPRINT_PATH
namespace {

// The printing tool, run as the separate program it is.
ToolRun Qlprint(const std::string &args) {
  return RunTool(std::string(QLPRINT_PATH) + " " + args);
}

struct Rendered {
  POINT extent{};
  int fontPx = 0;
  int left = -1, top = -1; // of the first text line
};

Rendered Render(const std::string &page, const std::string &outHost) {
  std::filesystem::create_directories(outHost);
  TStringList body, styles;
  Rendered r;
  const TPageResult rendered =
      RenderPrintedPage(page, ql::ToWindowsPath(outHost) + "\\", body, styles);
  const int32_t result = rendered.Code;
  r.extent = rendered.Extent;
  EXPECT_EQ(result, 0) << page;
  std::smatch m;
  for (int i = 0; i < styles.Count(); ++i) {
    const std::string rule = styles.Strings(i);
    if (r.fontPx == 0 && std::regex_search(rule, m, std::regex("font-size:([0-9]+)px;")))
      r.fontPx = std::stoi(m[1]);
    if (r.left < 0 &&
        std::regex_search(rule, m,
                          std::regex("position:absolute;left:(-?[0-9]+)px;top:(-?[0-9]+)px")))
      r.left = std::stoi(m[1]), r.top = std::stoi(m[2]);
  }
  return r;
}

} // namespace

TEST_F(JobFixture, PrintedPagesComeOutAtTheirOwnSize) {
  ToolRun added = Qlprint("--add-printer Quenlith --spool-folder " + ShellQuoted(spoolHost));
  ASSERT_EQ(added.status, 0) << added.err;
  const auto &set = fixtures::PageSizeSet();
  std::string files;
  for (const fixtures::PageSpec &spec : set) {
    const std::string file = machine.scratch() + "/" + spec.name + ".emf";
    DeleteEnhMetaFile(fixtures::MakePage(spec, file.c_str()));
    files += " " + ShellQuoted(file);
  }
  ToolRun printed = Qlprint("-P Quenlith" + files);
  ASSERT_EQ(printed.status, 0) << printed.err;
  ASSERT_EQ(ScanForPrintedJobs(), 1);
  TSpoolFile job;
  ASSERT_TRUE(job.Open(S + "1.dat"));
  ASSERT_EQ(job.PageCount(), int(set.size()));
  for (int i = 0; i < int(set.size()); ++i) {
    const fixtures::PageSpec &spec = set[size_t(i)];
    SCOPED_TRACE(spec.name);
    std::string page;
    job.ExtractPage(i + 1, true, page);
    const Rendered r = Render(page, machine.scratch() + "/out" + std::to_string(i));
    // The frame at 96 pixels per inch; a sheet of no standard size is whole
    // millimetres.
    const double width = std::abs(spec.frame.right - spec.frame.left) * 96 / 2540.0;
    const double height = std::abs(spec.frame.bottom - spec.frame.top) * 96 / 2540.0;
    const double millimetre = 96 / 25.4;
    EXPECT_NEAR(r.extent.x, width, std::max(width * 0.01, millimetre));
    EXPECT_NEAR(r.extent.y, height, std::max(height * 0.01, millimetre));
    if (spec.world)
      continue; // the text line is turned: its size and place are not fractions of the frame
    EXPECT_NEAR(r.fontPx, fixtures::kTextHeight * height,
                1.0 + fixtures::kTextHeight * height * 0.01);
    EXPECT_NEAR(r.left, fixtures::kTextLeft * width, width * 0.01);
    const bool flipped = spec.frame.bottom < spec.frame.top;
    if (!flipped)
      EXPECT_NEAR(r.top, fixtures::kTextTop * height, height * 0.02);
    else
      EXPECT_NEAR(r.top, (1 - fixtures::kTextTop) * height, height * 0.02);
  }
}
#endif
