// Pages recorded under every mapping and printed with qlprint keep what is
// on them: a picture is cut out at its size on the page, a clipped title
// aligned on its baseline stays text where it was printed, a line written
// a fifth of a degree off the level stays text, a white link on a dark band
// keeps its colour, and the spacing test of TurnTextToImages2 keeps text of
// pages recorded at any resolution.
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

ToolRun Qlprint(const std::string &args) {
  return RunTool(std::string(QLPRINT_PATH) + " " + args);
}

// Where the page's content lies at 96 pixels per inch, worked out while
// it is recorded.
struct Expected {
  RECT picture{};     // its bounding box on the page
  POINT title{};      // the baseline title's reference point
  double titlePx = 0; // its character height
};

constexpr double TitleHeight = 0.04, LineHeight = 0.03;

void Write(HDC dc, POINT at, const std::string &text, const RECT *clip = nullptr) {
  ExtTextOutA(dc, at.x, at.y, clip ? ETO_CLIPPED : 0, clip, text.data(), UINT(text.size()),
              nullptr);
}

Expected RecordPage(const fixtures::PageSpec &s, const std::string &file) {
  HDC ref = fixtures::PageReferenceAt(s.dpi);
  HDC rec = CreateEnhMetaFileA(ref, file.c_str(), &s.frame, nullptr);
  DeleteDC(ref);
  const double perUnit = s.dpi / 2540.0;
  const double width = std::abs(s.frame.right - s.frame.left) * perUnit;
  const double height = std::abs(s.frame.bottom - s.frame.top) * perUnit;
  fixtures::SetPageMapping(rec, s, 0, 0);
  auto at = [&](double u, double v) {
    POINT p{LONG(u * width), LONG(v * height)};
    DPtoLP(rec, &p, 1);
    return p;
  };
  const double to96 = 96.0 / s.dpi;
  auto fontOf = [&](double share, int escapement) {
    const POINT h0 = at(0, 0), h1 = at(0, share);
    return CreateFontA(-std::abs(h1.y - h0.y), 0, escapement, escapement, FW_NORMAL, 0, 0, 0,
                       ANSI_CHARSET, 0, 0, 0, FF_SWISS, "Arial");
  };
  SetBkMode(rec, TRANSPARENT);
  // A white link on a navy band.
  HBRUSH navy = CreateSolidBrush(RGB(0x10, 0x20, 0x60));
  HGDIOBJ oldBrush = SelectObject(rec, navy);
  HGDIOBJ oldPen = SelectObject(rec, GetStockObject(NULL_PEN));
  const POINT b0 = at(0.05, 0.04), b1 = at(0.95, 0.18);
  Rectangle(rec, b0.x, b0.y, b1.x, b1.y);
  HFONT title = fontOf(TitleHeight, 0);
  HGDIOBJ oldFont = SelectObject(rec, title);
  SetTextColor(rec, RGB(255, 255, 255));
  Write(rec, at(0.1, 0.07), "www.example.com");
  // The picture.
  Expected e;
  const POINT p0 = at(0.2, 0.25), p1 = at(0.6, 0.55);
  DrawPicture(rec, p0.x, p0.y, p1.x - p0.x, p1.y - p0.y, false, SIZE{64, 48});
  POINT corners[4] = {p0, {p1.x, p0.y}, {p0.x, p1.y}, p1};
  LPtoDP(rec, corners, 4);
  e.picture = RECT{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const POINT &c : corners) {
    e.picture.left = std::min(e.picture.left, LONG(std::lround(c.x * to96)));
    e.picture.top = std::min(e.picture.top, LONG(std::lround(c.y * to96)));
    e.picture.right = std::max(e.picture.right, LONG(std::lround(c.x * to96)));
    e.picture.bottom = std::max(e.picture.bottom, LONG(std::lround(c.y * to96)));
  }
  // A title on its baseline, clipped to a box round it, as charts write them.
  SetTextColor(rec, RGB(20, 20, 20));
  SetTextAlign(rec, TA_BASELINE);
  const POINT c0 = at(0.05, 0.655), c1 = at(0.95, 0.715);
  const RECT clip{std::min(c0.x, c1.x), std::min(c0.y, c1.y), std::max(c0.x, c1.x),
                  std::max(c0.y, c1.y)};
  const POINT t = at(0.1, 0.7);
  SaveDC(rec);
  IntersectClipRect(rec, clip.left, clip.top, clip.right, clip.bottom);
  Write(rec, t, "Baseline title", &clip);
  RestoreDC(rec, -1);
  e.title = POINT{LONG(std::lround(0.1 * width * to96)), LONG(std::lround(0.7 * height * to96))};
  e.titlePx = TitleHeight * height * to96;
  SetTextAlign(rec, TA_TOP);
  // A line a fifth of a degree off the level.
  HFONT tilted = fontOf(LineHeight, 2);
  SelectObject(rec, tilted);
  Write(rec, at(0.1, 0.85), "Nearly level");
  SelectObject(rec, oldFont);
  SelectObject(rec, oldPen);
  SelectObject(rec, oldBrush);
  DeleteObject(tilted);
  DeleteObject(title);
  DeleteObject(navy);
  DeleteEnhMetaFile(CloseEnhMetaFile(rec));
  return e;
}

struct Page {
  std::vector<std::string> body, styles;
  bool Has(const std::vector<std::string> &lines, const std::string &part) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &l) { return l.find(part) != std::string::npos; });
  }
  // The position rule of a class: (left, top), or (-1, -1).
  POINT RuleOf(const std::string &cls) const {
    const std::regex rule("^ \\." + cls + "\\{position:absolute;left:(-?[0-9]+)px;top:(-?[0-9]+)px");
    std::smatch m;
    for (const auto &r : styles)
      if (std::regex_search(r, m, rule))
        return POINT{std::stoi(m[1]), std::stoi(m[2])};
    return POINT{-1, -1};
  }
  // The text line holding text: its class, or empty.
  std::string LineWith(const std::string &text) const {
    std::smatch m;
    for (const auto &l : body)
      if (l.find(text) != std::string::npos && std::regex_search(l, m, std::regex("^<div class=(ts[0-9p]+)>")))
        return m[1];
    return {};
  }
};

Page Render(const std::string &page, const std::string &outHost, TConvertOptions options) {
  std::filesystem::create_directories(outHost);
  TStringList body, styles;
  options.ImageType = 1;
  options.FlatFolderStructure = true;
  options.HtmlFilename = "page";
  options.HtmlExtension = ".htm";
  TPageRequest request;
  request.Body = &body;
  request.StylesOut = &styles;
  request.Page = 1;
  request.FolderName = "Doc";
  request.PageFile = page;
  request.DocFolderPath = ql::ToWindowsPath(outHost) + "\\";
  request.Options = &options;
  TPageResult result;
  RenderPage(request, result);
  EXPECT_EQ(result.Code, 0) << page;
  Page p;
  for (int i = 0; i < body.Count(); ++i)
    p.body.push_back(body.Strings(i));
  for (int i = 0; i < styles.Count(); ++i)
    p.styles.push_back(styles.Strings(i));
  return p;
}

} // namespace

TEST_F(JobFixture, PrintedPagesKeepPicturesTitlesAndLinks) {
  ToolRun added = Qlprint("--add-printer Quenlith --spool-folder " + ShellQuoted(spoolHost));
  ASSERT_EQ(added.status, 0) << added.err;
  std::vector<fixtures::PageSpec> specs;
  for (const fixtures::PageSpec &s : fixtures::PageSizeSet())
    for (const char *name : {"text96", "text300", "aniso600", "aniso96world", "himetric96",
                             "himetric1200", "flipped96"})
      if (std::string(s.name) == name)
        specs.push_back(s);
  std::vector<Expected> expected;
  std::string files;
  for (const fixtures::PageSpec &s : specs) {
    const std::string file = machine.scratch() + "/" + s.name + ".emf";
    expected.push_back(RecordPage(s, file));
    files += " " + ShellQuoted(file);
  }
  ToolRun printed = Qlprint("-P Quenlith" + files);
  ASSERT_EQ(printed.status, 0) << printed.err;
  ASSERT_EQ(ScanForPrintedJobs(), 1);
  TSpoolFile job;
  ASSERT_TRUE(job.Open(S + "1.dat"));
  ASSERT_EQ(job.PageCount(), int(specs.size()));
  for (size_t i = 0; i < specs.size(); ++i) {
    const fixtures::PageSpec &s = specs[i];
    const Expected &e = expected[i];
    SCOPED_TRACE(s.name);
    std::string file;
    job.ExtractPage(int(i) + 1, true, file);
    const Page page = Render(file, machine.scratch() + "/out" + std::to_string(i), {});
    const double slack = std::max(3.0, 0.01 * e.picture.right);
    // The picture, at its place and size on the page.
    std::smatch m;
    std::string cls;
    int w = 0, h = 0;
    for (const auto &l : page.body)
      if (std::regex_search(l, m,
                            std::regex("^<div class=(style1p[0-9]+)><img src=\"./image1_[0-9]+\\.jpg\" "
                                       "width=\"([0-9]+)\" height=\"([0-9]+)\"")))
        cls = m[1], w = std::stoi(m[2]), h = std::stoi(m[3]);
    EXPECT_FALSE(cls.empty()) << "no picture cut out";
    const POINT at = page.RuleOf(cls);
    // A frame whose top lies below its bottom shows the page upside down.
    const bool flipped = s.frame.bottom < s.frame.top;
    const double pageHeight = (s.frame.top - s.frame.bottom) * 96 / 2540.0;
    EXPECT_NEAR(at.x, e.picture.left, slack);
    EXPECT_NEAR(at.y, flipped ? pageHeight - e.picture.bottom : e.picture.top, slack);
    EXPECT_NEAR(w, e.picture.right - e.picture.left, slack);
    EXPECT_NEAR(h, e.picture.bottom - e.picture.top, slack);
    // The link keeps the colour of its text.
    EXPECT_TRUE(page.Has(page.body, "<A HREF=\"http://www.example.com\">www.example.com</A>"));
    EXPECT_TRUE(page.Has(page.styles, " span A{color:inherit}"));
    if (s.world || flipped)
      continue; // turned text is drawn
    // The title stays text, its cell's top an ascent above its baseline.
    const std::string title = page.LineWith("Baseline title");
    EXPECT_FALSE(title.empty()) << "the clipped title is not text";
    if (!title.empty()) {
      const POINT cell = page.RuleOf(title);
      EXPECT_NEAR(cell.x, e.title.x, slack);
      EXPECT_NEAR(cell.y, e.title.y - 0.905 * e.titlePx, std::max(3.0, 0.15 * e.titlePx));
    }
    EXPECT_FALSE(page.LineWith("Nearly level").empty()) << "the nearly level line is not text";
    // Spacing compared in one unit: the text stays text.
    TConvertOptions spacing;
    spacing.TurnTextToImages2 = true;
    spacing.KernPercentage = 10;
    const Page spaced = Render(file, machine.scratch() + "/spaced" + std::to_string(i), spacing);
    EXPECT_FALSE(spaced.LineWith("Baseline title").empty()) << "drawn by the spacing test";
  }
}
#endif
