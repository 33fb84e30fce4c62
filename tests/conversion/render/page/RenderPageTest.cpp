#include "engine/conversion/PageRenderer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <png.h>

#include "common/ContentBounds.h"
#include "common/UGlobal.h"
#include "platform/registry/WinRegistry.h"
#include "platform/vcl/Classes.h"
#include "tests/conversion/render/page/PageFixture.h"
#include "tests/fixtures/EmfPlusPage.h"
#include "tests/support/CorpusPath.h"
#include "tests/support/WmfWriter.h"

namespace {

struct PageRun {
  int32_t Result = -1;
  POINT Extent{};
  std::string Heading;
  std::vector<std::string> Body;
  std::vector<std::string> Styles;
  bool Has(const std::vector<std::string> &lines, const std::string &part) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &l) { return l.find(part) != std::string::npos; });
  }
  bool BodyHas(const std::string &part) const { return Has(Body, part); }
  bool StylesHave(const std::string &part) const { return Has(Styles, part); }
};

struct Render : ::testing::Test {
  TempMachine machine;
  std::string out; // document folder, Windows path ending in a backslash
  std::string outHost;
  TConvertOptions options;
  int32_t page = 1;
  int32_t pageWidth = 0;
  int32_t tocMode = 0;
  bool tocFromSpool = false;
  std::string headingIn; // the heading as the driver passes it
  bool crop = false;
  RECT cropRect{};

  void SetUp() override {
    ASSERT_TRUE(SetProductRoot(machine));
    outHost = machine.scratch() + "/out";
    std::filesystem::create_directories(outHost);
    out = ql::ToWindowsPath(outHost) + "\\";
    options.ImageType = 1;
  }

  PageRun Run(const std::string &file) {
    TStringList body;
    TStringList styles;
    PageRun r;
    TConvertOptions o = options;
    o.FlatFolderStructure = true;
    o.HtmlFilename = "page";
    o.HtmlExtension = ".htm";
    o.PageWidth = pageWidth;
    o.BuildTableOfContents = tocMode;
    o.CropPages = crop;
    TPageRequest request;
    request.Body = &body;
    request.StylesOut = &styles;
    request.Page = page;
    request.FolderName = "Doc";
    request.PageFile = file;
    request.DocFolderPath = out;
    request.CropRect = cropRect;
    request.TocFromSpool = tocFromSpool;
    request.Options = &o;
    TPageResult result;
    result.Heading = headingIn;
    RenderPage(request, result);
    r.Result = result.Code;
    r.Extent = result.Extent;
    r.Heading = result.Heading;
    for (int i = 0; i < body.Count(); ++i)
      r.Body.push_back(body.Strings(i));
    for (int i = 0; i < styles.Count(); ++i)
      r.Styles.push_back(styles.Strings(i));
    return r;
  }

  std::vector<std::string> OutFiles() const {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(outHost))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

void DrawText(HDC dc, int x, int y, const std::string &s) {
  ExtTextOutA(dc, x, y, 0, nullptr, s.data(), static_cast<UINT>(s.size()), nullptr);
}

TEST_F(Render, MissingListsAndPageFile) {
  TStringList list;
  TPageRequest request;
  request.StylesOut = &list;
  request.Page = 1;
  request.FolderName = "Doc";
  request.PageFile = "C:\\nothing.emf";
  request.DocFolderPath = out;
  request.Options = &options;
  TPageResult result;
  result.Heading = "kept";
  result.Extent = POINT{1, 1};
  RenderPage(request, result);
  EXPECT_EQ(result.Code, 501);
  EXPECT_EQ(result.Extent.x, 0);
  PageRun r = Run(ql::ToWindowsPath(machine.scratch() + "/missing.emf"));
  EXPECT_EQ(r.Result, 502);
  EXPECT_TRUE(r.Body.empty());
  EXPECT_TRUE(r.Styles.empty());
  EXPECT_EQ(result.Heading, "kept");
}

TEST_F(Render, TextPageGivesRulesAndDivs) {
  TestFont arial("Arial", -16);
  const std::string file = RecordMetafile(machine, "p.emf", 400, 300, [&](HDC dc) {
    SelectObject(dc, arial.get());
    DrawText(dc, 100, 50, "Hello <World>");
  });
  tocMode = 1;
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  EXPECT_EQ(r.Extent.x, 400);
  EXPECT_EQ(r.Extent.y, 300);
  ASSERT_FALSE(r.Styles.empty());
  EXPECT_EQ(r.Styles[0], " /* Foreground Image Styles */");
  EXPECT_TRUE(r.StylesHave(" .ts1p0{position:absolute;left:100px;top:50px;}"));
  EXPECT_TRUE(r.StylesHave(" /* Font Styles */"));
  EXPECT_TRUE(r.StylesHave("font-size:16px;font-family:arial,sans-serif;color:#000000;"));
  EXPECT_TRUE(
      r.BodyHas("<div class=ts1p0><span class=\"ft0p1\">Hello &#60;World&#62;</span></div>"));
  EXPECT_FALSE(r.StylesHave("Background Style")); // nothing but text: no background
  EXPECT_TRUE(OutFiles().empty());
  EXPECT_EQ(r.Heading, ""); // a page of one run has no heading
}

// A page held as a placeable Windows metafile renders like an enhanced one:
// its size from the bounding box, its text as text of the web page.
TEST_F(Render, WindowsMetafilePageGivesItsText) {
  wmf::Writer w;
  w.Window(0, 0, 400, 300).Font(-16, "Arial").Add(wmf::SelectObject, {0});
  w.Add(wmf::SetBkMode, {1}).Text(100, 50, "Hello metafile");
  const auto bytes = wmf::Placeable(w.Bytes(1), 0, 0, 400, 300, 96);
  const std::string host = machine.scratch() + "/p.wmf";
  std::ofstream(host, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  PageRun r = Run(ql::ToWindowsPath(host));
  ASSERT_EQ(r.Result, 0);
  EXPECT_EQ(r.Extent.x, 400);
  EXPECT_EQ(r.Extent.y, 300);
  EXPECT_TRUE(r.StylesHave(" .ts1p0{position:absolute;left:100px;top:50px;}"));
  EXPECT_TRUE(r.BodyHas("Hello metafile"));
}

// The page's own heading is looked for only in the contents modes that
// use it, and never when the job's heading records make the contents.
TEST_F(Render, HeadingIsFoundOnlyWhenTheContentsAskForIt) {
  TestFont title("Arial", -40, FW_BOLD);
  TestFont body("Arial", -14);
  const std::string file = RecordMetafile(machine, "p.emf", 600, 400, [&](HDC dc) {
    SelectObject(dc, title.get());
    DrawText(dc, 50, 40, "Annual Report");
    SelectObject(dc, body.get());
    DrawText(dc, 50, 120, "The year in numbers and words.");
    DrawText(dc, 50, 150, "More of the same text below it.");
  });
  struct Case {
    int32_t mode;
    bool fromSpool;
    bool found;
  } cases[] = {
      {0, false, false}, {1, false, true}, {2, false, false}, {1, true, false}, {3, true, false}};
  headingIn = "as passed";
  for (const Case &k : cases) {
    tocMode = k.mode;
    tocFromSpool = k.fromSpool;
    PageRun r = Run(file);
    ASSERT_EQ(r.Result, 0);
    if (k.found)
      EXPECT_NE(r.Heading.find("Annual Report"), std::string::npos) << k.mode << " " << k.fromSpool;
    else
      EXPECT_EQ(r.Heading, "as passed") << k.mode << " " << k.fromSpool;
  }
}

TEST_F(Render, PageWidthScalesEverything) {
  TestFont arial("Arial", -16);
  const std::string file = RecordMetafile(machine, "p.emf", 400, 300, [&](HDC dc) {
    SelectObject(dc, arial.get());
    DrawText(dc, 100, 50, "Scaled");
  });
  pageWidth = 200;
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  EXPECT_EQ(r.Extent.x, 200);
  EXPECT_EQ(r.Extent.y, 150);
  EXPECT_TRUE(r.StylesHave(" .ts1p0{position:absolute;left:50px;top:25px;}"));
  EXPECT_TRUE(r.StylesHave("font-size:8px;"));
}

TEST_F(Render, CropRectangleMovesThePage) {
  TestFont arial("Arial", -16);
  const std::string file = RecordMetafile(machine, "p.emf", 800, 1000, [&](HDC dc) {
    SelectObject(dc, arial.get());
    DrawText(dc, 100, 50, "Cropped");
  });
  crop = true;
  cropRect = RECT{100, 50, 700, 900};
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  EXPECT_EQ(r.Extent.x, 620);
  EXPECT_EQ(r.Extent.y, 870);
  EXPECT_TRUE(r.StylesHave(" .ts1p0{position:absolute;left:10px;top:10px;}"));
  EXPECT_EQ(cropRect.left, 100); // the caller's rectangle serves the next page unchanged
}

TEST_F(Render, CropOffsetsByPageAndBorder) {
  TestFont arial("Arial", -16);
  const std::string file = RecordMetafile(machine, "p.emf", 800, 1000, [&](HDC dc) {
    SelectObject(dc, arial.get());
    DrawText(dc, 100, 50, "Cropped");
  });
  crop = true;
  cropRect = RECT{100, 50, 700, 900};
  // Only the first page, or every page of a bordered job, is moved down by
  // the 10 pixels of the border.
  struct Case {
    int32_t page;
    bool border;
    std::string rule;
  } cases[] = {
      {1, false, "{position:absolute;left:10px;top:10px;}"},
      {2, false, "{position:absolute;left:10px;top:0px;}"},
      {2, true, "{position:absolute;left:10px;top:10px;}"},
  };
  for (const auto &k : cases) {
    page = k.page;
    options.AddBorder = k.border;
    PageRun r = Run(file);
    ASSERT_EQ(r.Result, 0);
    EXPECT_TRUE(r.StylesHave(" .ts" + std::to_string(k.page) + "p0" + k.rule))
        << k.page << " " << k.border;
  }
}

TEST_F(Render, CropRectangleLargerThanThePageCutsOutOnlyWhatLiesOnIt) {
  // The job's crop rectangle comes from its largest page; on this smaller
  // page a picture reaching past the page's right edge stays in the
  // background, one inside the page is still cut out.
  const std::string file = RecordMetafile(machine, "p.emf", 400, 300, [&](HDC dc) {
    DrawPicture(dc, 100, 100, 60, 60);
    DrawPicture(dc, 350, 150, 100, 60);
  });
  crop = true;
  cropRect = RECT{0, 0, 1000, 1000};
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  std::vector<std::string> rules;
  for (const auto &s : r.Styles)
    if (s.rfind(" .style1p", 0) == 0)
      rules.push_back(s);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_NE(rules[0].find("{position:absolute;left:110px;top:110px}"), std::string::npos);
  int regions = 0;
  for (const auto &name : OutFiles())
    regions += name.rfind("image1_", 0) == 0;
  EXPECT_EQ(regions, 1);
}

TEST_F(Render, LargePicturesAreCutOut) {
  const std::string file = RecordMetafile(machine, "p.emf", 400, 600, [&](HDC dc) {
    DrawPicture(dc, 100, 100, 60, 60);       // cut out
    DrawPicture(dc, 20, 180, 50, 400);       // 50 wide: stays in the background
    DrawPicture(dc, 250, 100, 60, 60, true); // one colour: stays in the background
  });
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  // Records: header 1, then the three pictures (whatever else the
  // recorder writes comes before or after them).
  std::vector<std::string> rules;
  for (const auto &s : r.Styles)
    if (s.rfind(" .style1p", 0) == 0)
      rules.push_back(s);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_NE(rules[0].find("{position:absolute;left:100px;top:100px}"), std::string::npos);
  const std::string cls = rules[0].substr(2, rules[0].find('{') - 2);
  const std::string record = cls.substr(cls.find('p') + 1);
  // The number is the picture record's place in the metafile, the header
  // being record 1.
  HENHMETAFILE emf = GetEnhMetaFileA(file.c_str());
  ASSERT_NE(emf, nullptr);
  struct Walk {
    int index = 0, firstPicture = 0;
  } walk;
  EnumEnhMetaFile(
      nullptr, emf,
      [](HDC, HANDLETABLE *, const ENHMETARECORD *rec, int, LPARAM data) -> int {
        auto &w = *reinterpret_cast<Walk *>(data);
        ++w.index;
        if (w.firstPicture == 0 && rec->iType == EMR_STRETCHDIBITS)
          w.firstPicture = w.index;
        return 1;
      },
      &walk, nullptr);
  DeleteEnhMetaFile(emf);
  EXPECT_EQ(record, std::to_string(walk.firstPicture));
  EXPECT_TRUE(r.BodyHas("<div class=" + cls + "><img src=\"./image1_" + record +
                        ".jpg\" width=\"60\" height=\"60\" border=\"0\" alt=\"\"></DIV>"));
  // The background reaches past the narrow picture at 20..70 to the
  // one-colour picture at 250..310.
  const auto bg = std::find_if(r.Body.begin(), r.Body.end(), [](const std::string &l) {
    return l.rfind("<div class=styleBackground1><img src=\"./background1.jpg\" width=\"", 0) == 0;
  });
  ASSERT_NE(bg, r.Body.end());
  EXPECT_GE(std::stoi(bg->substr(bg->find("width=\"") + 7)), 290) << *bg;
  const auto files = OutFiles();
  EXPECT_EQ(files, (std::vector<std::string>{"background1.jpg", "image1_" + record + ".jpg"}));
  // The region div comes after the background div.
  const auto img = std::find_if(r.Body.begin(), r.Body.end(), [](const std::string &l) {
    return l.find("image1_") != std::string::npos;
  });
  EXPECT_LT(bg - r.Body.begin(), img - r.Body.begin());
}

// A width x height picture of four flat colour bands: few colours, so its
// GIF coding is far smaller than its JPEG coding.
void DrawBands(HDC dc, int x, int y, int width, int height) {
  static const BYTE bands[4][3] = {{30, 30, 200}, {40, 160, 30}, {190, 40, 20}, {10, 220, 240}};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<BYTE> bits(static_cast<size_t>(stride) * height);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      std::copy_n(bands[col * 4 / width], 3, &bits[static_cast<size_t>(row) * stride + col * 3]);
  StretchDIBits(dc, x, y, width, height, 0, 0, width, height, bits.data(), &info, DIB_RGB_COLORS,
                SRCCOPY);
}

bool IsPngFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  char head[8] = {};
  in.read(head, 8);
  return in.gcount() == 8 && std::string(head, 8) == std::string("\x89PNG\r\n\x1a\n", 8);
}

TEST_F(Render, PicturesInRecordOrderBetweenBackgroundAndText) {
  // Later elements are drawn over earlier ones: the text must come after
  // the pictures, and the pictures after the background.
  TestFont arial("Arial", -16);
  const std::string file = RecordMetafile(machine, "p.emf", 400, 300, [&](HDC dc) {
    SelectObject(dc, arial.get());
    DrawText(dc, 20, 10, "Caption");
    DrawPicture(dc, 250, 100, 60, 60);
    DrawPicture(dc, 100, 100, 80, 70);
    MoveToEx(dc, 10, 280, nullptr);
    LineTo(dc, 390, 280);
  });
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  std::vector<std::string> kinds;
  for (const auto &line : r.Body) {
    if (line.rfind("<div class=styleBackground1>", 0) == 0)
      kinds.push_back("background");
    else if (line.find("width=\"60\"") != std::string::npos)
      kinds.push_back("first picture");
    else if (line.find("width=\"80\"") != std::string::npos)
      kinds.push_back("second picture");
    else if (line.rfind("<div class=ts1p", 0) == 0)
      kinds.push_back("text");
  }
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"background", "first picture", "second picture", "text"}));
}

TEST_F(Render, PngAndAutomaticImageTypes) {
  const std::string file = RecordMetafile(machine, "p.emf", 400, 300, [&](HDC dc) {
    DrawPicture(dc, 40, 40, 60, 60); // smooth gradient
    DrawBands(dc, 200, 40, 120, 80); // flat bands
  });
  auto picturesOfType = [&](const std::string &ext) {
    std::vector<std::string> found;
    for (const auto &name : OutFiles())
      if (name.rfind("image1_", 0) == 0 && name.size() > ext.size() &&
          name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        found.push_back(name);
    return found;
  };

  // Type 0: every picture is a palette PNG file.
  options.ImageType = 0;
  PageRun png = Run(file);
  ASSERT_EQ(png.Result, 0);
  ASSERT_EQ(picturesOfType(".png").size(), 2u);
  EXPECT_TRUE(picturesOfType(".jpg").empty());
  for (const auto &name : picturesOfType(".png"))
    EXPECT_TRUE(IsPngFile(outHost + "/" + name)) << name;

  // Type 2: the bands become PNG, the gradient JPEG.
  std::filesystem::remove_all(outHost);
  std::filesystem::create_directories(outHost);
  options.ImageType = 2;
  PageRun automatic = Run(file);
  ASSERT_EQ(automatic.Result, 0);
  EXPECT_EQ(picturesOfType(".png").size(), 1u);
  EXPECT_EQ(picturesOfType(".jpg").size(), 1u);
  for (const auto &name : picturesOfType(".png"))
    EXPECT_TRUE(automatic.BodyHas(name + "\" width=\"120\" height=\"80\"")) << name;
}

TEST_F(Render, SingleBackgroundKeepsPicturesInTheBackground) {
  const std::string file = RecordMetafile(machine, "p.emf", 400, 300,
                                          [&](HDC dc) { DrawPicture(dc, 100, 100, 60, 60); });
  options.SingleBackgroundImage = true;
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  EXPECT_FALSE(r.StylesHave(" .style1p"));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"background1.jpg"}));
}

TEST_F(Render, BlankPageWithAndWithoutBorder) {
  const std::string file = RecordMetafile(machine, "p.emf", 200, 100, [](HDC) {});
  PageRun plain = Run(file);
  ASSERT_EQ(plain.Result, 0);
  EXPECT_TRUE(plain.Body.empty());
  EXPECT_FALSE(plain.StylesHave("Background Style"));

  options.AddBorder = true;
  PageRun bordered = Run(file);
  ASSERT_EQ(bordered.Result, 0);
  EXPECT_TRUE(bordered.BodyHas("<div class=Border1><img src=\"./border1.jpg\" width=\"205\" "
                               "height=\"105\" border=\"0\" alt=\"\"></div>"));
  EXPECT_TRUE(bordered.StylesHave(" /* Background Style */"));
  EXPECT_TRUE(bordered.StylesHave(" .Border1 {position:absolute;left:-1px;top:-1px}"));
  EXPECT_FALSE(bordered.BodyHas("styleBackground"));
}

// A page drawn only in EMF+ records cannot be played (it would come out
// blank); a dual page is rendered from its EMF records.
TEST_F(Render, PageDrawnOnlyInEmfPlusCannotBePlayed) {
  const std::string plus = ql::ToWindowsPath(machine.scratch() + "/plus.emf");
  const std::string dual = ql::ToWindowsPath(machine.scratch() + "/dual.emf");
  DeleteEnhMetaFile(fixtures::MakeEmfPlusPage(false, plus.c_str()));
  DeleteEnhMetaFile(fixtures::MakeEmfPlusPage(true, dual.c_str()));
  PageRun refused = Run(plus);
  EXPECT_EQ(refused.Result, 503);
  EXPECT_TRUE(refused.Body.empty());
  EXPECT_TRUE(refused.Styles.empty());
  PageRun drawn = Run(dual);
  EXPECT_EQ(drawn.Result, 0);
  EXPECT_TRUE(drawn.BodyHas("styleBackground")) << drawn.Body.size();
}

// Characters that the 8-bit code page cannot hold reach the web page as
// character references, from 16-bit text and from glyph-index text alike;
// the code page's own characters are written as they always were.
TEST_F(Render, CharactersOutsideTheCodePageReachTheWebPage) {
  TestFont arial("Arial", -16);
  const std::string file = RecordMetafile(machine, "p.emf", 600, 300, [&](HDC dc) {
    SelectObject(dc, arial.get());
    const std::u16string maths = u"x \u2248 y\u2011z";
    ExtTextOutW(dc, 20, 20, 0, nullptr, reinterpret_cast<LPCWSTR>(maths.data()), UINT(maths.size()),
                nullptr);
    const std::u16string scripts = u"\u65E5\u672C \u0634\u0645\u0633 \u05E9\u05DC\u05D5\u05DD "
                                   u"\u0939\u093F";
    ExtTextOutW(dc, 20, 80, 0, nullptr, reinterpret_cast<LPCWSTR>(scripts.data()),
                UINT(scripts.size()), nullptr);
    const std::u16string latin = u"caf\u00e9 ?";
    ExtTextOutW(dc, 20, 140, 0, nullptr, reinterpret_cast<LPCWSTR>(latin.data()),
                UINT(latin.size()), nullptr);
    const std::u16string omega = u"\u03A9m";
    WORD glyphs[2] = {};
    GetGlyphIndicesW(dc, reinterpret_cast<LPCWSTR>(omega.data()), 2, glyphs, 0);
    ExtTextOutW(dc, 20, 200, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(glyphs), 2,
                nullptr);
  });
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  EXPECT_TRUE(r.BodyHas(">x &#8776; y&#8209;z</span>"));
  EXPECT_TRUE(r.BodyHas(">&#26085;&#26412; &#1588;&#1605;&#1587; &#1513;&#1500;&#1493;&#1501; "
                        "&#2361;&#2367;</span>"));
  EXPECT_TRUE(r.BodyHas(">caf&#233;&nbsp;?</span>") || r.BodyHas(">caf&#233; ?</span>"));
  EXPECT_TRUE(r.BodyHas(">&#937;m</span>"));
  for (const std::string &line : r.Body)
    EXPECT_EQ(line.find("??"), std::string::npos) << line;
}

// A dark page (a slide) keeps its colour as the page area's background:
// the cut-out leaves the page colour off the pictures, and the white titles
// captured as text would otherwise stand on the white web page.
TEST_F(Render, DarkPageKeepsItsColourBehindItsText) {
  TestFont arial("Arial", -24);
  auto slide = [&](bool withPicture) {
    return RecordMetafile(machine, withPicture ? "s2.emf" : "s1.emf", 400, 300, [&](HDC dc) {
      HBRUSH navy = CreateSolidBrush(RGB(0x10, 0x20, 0x40));
      const RECT all{0, 0, 400, 300};
      FillRect(dc, &all, navy);
      DeleteObject(navy);
      if (withPicture) {
        HBRUSH light = CreateSolidBrush(RGB(0xE0, 0xE0, 0xE0));
        const RECT box{100, 150, 140, 190};
        FillRect(dc, &box, light);
        DeleteObject(light);
      }
      SelectObject(dc, arial.get());
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkMode(dc, TRANSPARENT);
      DrawText(dc, 40, 30, "Title");
    });
  };
  const std::string rule = " .stylePage1{position:absolute;left:0px;top:0px;width:400px;"
                           "height:300px;background-color:#102040}";
  // Only text on the dark page: no background picture, but the colour.
  PageRun text = Run(slide(false));
  ASSERT_EQ(text.Result, 0);
  EXPECT_TRUE(text.BodyHas("color:#FFFFFF") || text.StylesHave("color:#FFFFFF"));
  EXPECT_TRUE(text.StylesHave(" /* Background Style */"));
  EXPECT_TRUE(text.StylesHave(rule));
  ASSERT_FALSE(text.Body.empty());
  EXPECT_EQ(text.Body[0], "<div class=stylePage1></div>");
  EXPECT_FALSE(text.BodyHas("styleBackground"));
  // With a picture cut out of it, the colour lies under the picture.
  PageRun drawn = Run(slide(true));
  ASSERT_EQ(drawn.Result, 0);
  EXPECT_TRUE(drawn.StylesHave(rule));
  ASSERT_GE(drawn.Body.size(), 2u);
  EXPECT_EQ(drawn.Body[0], "<div class=stylePage1></div>");
  EXPECT_NE(drawn.Body[1].find("<div class=styleBackground1>"), std::string::npos);
  // Cropped, the page area is the crop rectangle where the web page puts it.
  crop = true;
  cropRect = RECT{100, 50, 300, 250};
  PageRun cropped = Run(slide(false));
  ASSERT_EQ(cropped.Result, 0);
  EXPECT_TRUE(cropped.StylesHave(" .stylePage1{position:absolute;left:10px;top:10px;width:200px;"
                                 "height:200px;background-color:#102040}"));
}

// A slide as a presentation program exports it: a placeable metafile of
// 28 x 15.75 cm at .01 mm a unit, a background polygon over the whole
// window (none on a white slide), a title at 2 cm and an ellipse from
// (5 cm, 8 cm) to (13 cm, 14 cm). The page file as it is written to disk.
std::string WriteSlide(const TempMachine &machine, const std::string &name, bool dark) {
  wmf::Writer w;
  w.Window(0, 0, 28000, 15750).Pen(PS_NULL, 0, 0).Select(0);
  w.Brush(BS_SOLID, RGB(0x10, 0x20, 0x40)).Select(1);
  if (dark)
    w.Add(wmf::Polygon, {4, 0, 0, 28000, 0, 28000, 15750, 0, 15750});
  const COLORREF ink = dark ? RGB(255, 255, 255) : RGB(0, 0, 0);
  w.Font(-1129, "Arial").Select(2).Add(wmf::SetBkMode, {TRANSPARENT});
  w.Add(wmf::SetTextColor, {int(ink & 0xFFFF), int(ink >> 16)});
  w.Text(2000, 2000, "A title on the slide");
  w.Brush(BS_SOLID, RGB(255, 204, 0)).Select(3).Add(wmf::Ellipse, {14000, 13000, 8000, 5000});
  const auto bytes = wmf::Placeable(w.Bytes(4), 0, 0, 28000, 15750, 2540);
  const std::string host = machine.scratch() + "/" + name;
  std::ofstream(host, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return ql::ToWindowsPath(host);
}

// The left and top of a position rule "selector{position:absolute;left:Lpx;top:Tpx...".
std::optional<POINT> PlaceOf(const std::vector<std::string> &styles, const std::string &selector) {
  for (const std::string &s : styles) {
    if (s.rfind(" ." + selector + "{", 0) != 0)
      continue;
    int left = 0, top = 0;
    const size_t at = s.find("left:");
    if (at == std::string::npos ||
        std::sscanf(s.c_str() + at, "left:%dpx;top:%dpx", &left, &top) != 2)
      return std::nullopt;
    return POINT{left, top};
  }
  return std::nullopt;
}

// The crop pass cuts a page to what differs from the white paper: a dark
// slide is content all over and keeps its size and margins, its dark area
// under the whole of it and its title and ellipse where the slide has them
// (2 cm is 76 pixels, 5 cm 189, 8 cm 302, 10 pixels in from the page's
// corner); a white slide is still cut to its title and ellipse.
TEST_F(Render, CroppedSlideKeepsItsBackgroundAndMargins) {
  struct Case {
    bool dark;
    RECT holds;  // the crop rectangle holds this much of the 1058 x 595 page
    RECT within; // and lies inside this
  } cases[] = {{true, {0, 0, 1058, 595}, {0, 0, 1058, 595}},
               {false, {80, 90, 480, 520}, {60, 60, 560, 560}}};
  for (const Case &k : cases) {
    const std::string file = WriteSlide(machine, k.dark ? "dark.wmf" : "white.wmf", k.dark);
    TRect r{-1, -1, -1, -1};
    TCropPass().AddPage(file, r);
    const std::string measured = std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                                 std::to_string(r.right) + "," + std::to_string(r.bottom);
    EXPECT_TRUE(r.left <= k.holds.left && r.top <= k.holds.top && r.right >= k.holds.right &&
                r.bottom >= k.holds.bottom)
        << (k.dark ? "dark: " : "white: ") << measured;
    EXPECT_TRUE(r.left >= k.within.left && r.top >= k.within.top && r.right <= k.within.right &&
                r.bottom <= k.within.bottom)
        << (k.dark ? "dark: " : "white: ") << measured;
  }
  // Rendered with the dark slide's crop rectangle.
  const std::string file = WriteSlide(machine, "dark.wmf", true);
  TRect r{-1, -1, -1, -1};
  TCropPass().AddPage(file, r);
  crop = true;
  cropRect = RECT{r.left, r.top, r.right, r.bottom};
  PageRun run = Run(file);
  ASSERT_EQ(run.Result, 0);
  EXPECT_EQ(run.Extent.x, 1078);
  EXPECT_EQ(run.Extent.y, 615);
  EXPECT_TRUE(run.StylesHave(" .stylePage1{position:absolute;left:10px;top:10px;width:1058px;"
                             "height:595px;background-color:#102040}"));
  const std::optional<POINT> title = PlaceOf(run.Styles, "ts1p0");
  const std::optional<POINT> ellipse = PlaceOf(run.Styles, "styleBackground1");
  ASSERT_TRUE(title && ellipse);
  EXPECT_NEAR(title->x, 86, 2);
  EXPECT_NEAR(title->y, 86, 2);
  // The ellipse's picture: its box with the cut-out's margins of a few pixels.
  EXPECT_NEAR(ellipse->x, 199, 6);
  EXPECT_NEAR(ellipse->y, 312, 6);
}

// A white page gets no page-area colour; nor does a page whose top-left
// pixel is dark when its background picture covers the whole page.
TEST_F(Render, WhitePageGetsNoPageColour) {
  const std::string file =
      RecordMetafile(machine, "p.emf", 200, 100, [](HDC dc) { Rectangle(dc, 20, 20, 80, 60); });
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  EXPECT_TRUE(r.BodyHas("styleBackground1"));
  EXPECT_FALSE(r.StylesHave("stylePage"));
  EXPECT_FALSE(r.BodyHas("stylePage"));
  const std::string framed = RecordMetafile(machine, "f.emf", 200, 100, [](HDC dc) {
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, 200, 100);
  });
  PageRun f = Run(framed);
  ASSERT_EQ(f.Result, 0);
  EXPECT_TRUE(f.BodyHas("styleBackground1"));
  EXPECT_FALSE(f.BodyHas("stylePage"));
}

// The pixels of a PNG file as 8-bit RGB, or empty when it cannot be read.
std::vector<uint8_t> ReadPngRgb(const std::string &path, int &width, int &height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

// The border picture is a paletted picture of its own colours: the page
// colour, black and the grey of the page body come out exactly, also with
// the web palette, which holds neither that grey nor most page colours.
TEST_F(Render, BorderPictureHasFrameShadowAndCorners) {
  const int black = 0x000000, white = 0xFFFFFF, grey = 0xAAAAAA, tinted = 0x123456;
  struct Variant {
    bool webPalette;
    int page;
  } variants[] = {{false, white}, {true, white}, {false, tinted}, {true, tinted}};
  for (const Variant &v : variants) {
    const std::string what =
        std::string(v.webPalette ? "web palette" : "octree") + ", page " + std::to_string(v.page);
    const std::string file = RecordMetafile(machine, "p.emf", 200, 100, [&](HDC dc) {
      if (v.page == white)
        return;
      HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
      const RECT all{0, 0, 200, 100};
      FillRect(dc, &all, brush);
      DeleteObject(brush);
    });
    options.AddBorder = true;
    options.ImageType = 0; // a palette picture
    options.UseNetscapePalette = v.webPalette;
    PageRun r = Run(file);
    ASSERT_EQ(r.Result, 0) << what;
    int w = 0, h = 0;
    const std::vector<uint8_t> px = ReadPngRgb(outHost + "/border1.png", w, h);
    ASSERT_FALSE(px.empty()) << what;
    ASSERT_EQ(w, 205) << what;
    ASSERT_EQ(h, 105) << what;
    auto at = [&](int x, int y) {
      const uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * 3];
      return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    struct Case {
      int x, y, colour;
      const char *where;
    } cases[] = {
        {0, 0, black, "frame corner"},          {100, 0, black, "frame top"},
        {w - 4, 50, black, "frame right"},      {100, h - 4, black, "frame bottom"},
        {100, 1, v.page, "page inside"},        {w - 5, h - 5, v.page, "page inside"},
        {100, h - 2, black, "shadow below"},    {w - 2, 50, black, "shadow right"},
        {w - 1, h - 1, black, "shadow corner"}, {1, h - 2, grey, "corner below left"},
        {w - 2, 1, grey, "corner above right"},
    };
    for (const auto &k : cases)
      EXPECT_EQ(at(k.x, k.y), k.colour) << what << ": " << k.where << " at " << k.x << "," << k.y;
  }
  // The other picture types take the paletted picture too.
  for (int32_t type : {1, 2}) {
    options.ImageType = type;
    std::filesystem::remove(outHost + "/border1.png");
    std::filesystem::remove(outHost + "/border1.jpg");
    PageRun r = Run(RecordMetafile(machine, "q.emf", 200, 100, [](HDC) {}));
    ASSERT_EQ(r.Result, 0) << type;
    EXPECT_TRUE(std::filesystem::exists(outHost + "/border1.jpg") ||
                (type == 2 && std::filesystem::exists(outHost + "/border1.png")))
        << type;
  }
}

// The pictures are cut from a page drawn once: drawing that inverts does
// not cancel itself by being played on what the first pass left, and a
// record that leaves one colour (a pattern fill) stays on the page.
TEST_F(Render, PicturesAreCutFromAPageDrawnOnceAndFillsStay) {
  const std::string file = RecordMetafile(machine, "p.emf", 400, 300, [&](HDC dc) {
    PatBlt(dc, 120, 120, 20, 20, DSTINVERT);                // small: played, black on white
    DrawPicture(dc, 100, 100, 60, 60, false, {}, SRCAND);   // cut out, ANDed with it
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    PatBlt(dc, 250, 100, 80, 80, PATCOPY);                  // a fill of one colour
    SelectObject(dc, old);
    DeleteObject(red);
  });
  options.ImageType = 0;
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  std::string picture;
  for (const auto &f : OutFiles())
    if (f.rfind("image1_", 0) == 0)
      picture = f;
  ASSERT_FALSE(picture.empty());
  int w = 0, h = 0;
  std::vector<uint8_t> px = ReadPngRgb(outHost + "/" + picture, w, h);
  ASSERT_EQ(w, 60);
  ASSERT_EQ(h, 60);
  const uint8_t *inside = &px[(static_cast<size_t>(30) * w + 30) * 3];
  EXPECT_EQ(inside[0] + inside[1] + inside[2], 0) << "the inverted square shows through";
  // The red fill is in the background picture, at its place.
  const auto bg = std::find_if(r.Body.begin(), r.Body.end(), [](const std::string &l) {
    return l.find("background1.png") != std::string::npos;
  });
  ASSERT_NE(bg, r.Body.end());
  px = ReadPngRgb(outHost + "/background1.png", w, h);
  ASSERT_FALSE(px.empty());
  bool red = false;
  for (size_t i = 0; i + 2 < px.size(); i += 3)
    red |= px[i] == 255 && px[i + 1] == 0 && px[i + 2] == 0;
  EXPECT_TRUE(red) << *bg;
}

TEST_F(Render, DrawnTextBecomesEscapedAltText) {
  TestFont rotated("Arial", -30, FW_NORMAL, 900);
  const std::string file = RecordMetafile(machine, "p.emf", 300, 300, [&](HDC dc) {
    SelectObject(dc, rotated.get());
    DrawText(dc, 100, 250, "\"><script>x</script>");
  });
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  EXPECT_TRUE(r.BodyHas("alt=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\""));
  EXPECT_FALSE(r.BodyHas("<script>"));
}

TEST_F(Render, DrawnTextKeepsItsCharactersInTheAltText) {
  TestFont rotated("Arial", -30, FW_NORMAL, 900);
  const std::string file = RecordMetafile(machine, "p.emf", 300, 300, [&](HDC dc) {
    SelectObject(dc, rotated.get());
    const std::u16string text = u"\u65E5\u672C";
    ExtTextOutW(dc, 100, 250, 0, nullptr, reinterpret_cast<LPCWSTR>(text.data()),
                UINT(text.size()), nullptr);
  });
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  EXPECT_TRUE(r.BodyHas("alt=\"&#26085;&#26412;\""));
}

// A picture printed as tiles, and one printed as a mask and its image,
// each come out as one picture where the tiles or the pair lie.
TEST_F(Render, TiledPictureIsOnePicture) {
  const std::string file = RecordMetafile(machine, "p.emf", 400, 300, [&](HDC dc) {
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 3; ++col)
        DrawPicture(dc, 20 + col * 60, 20 + row * 60, 60, 60);
    DrawPicture(dc, 250, 200, 80, 70);
    DrawPicture(dc, 250, 200, 80, 70);
  });
  PageRun r = Run(file);
  ASSERT_EQ(r.Result, 0);
  std::vector<std::string> pictures;
  for (const auto &l : r.Body)
    if (l.find("./image1_") != std::string::npos)
      pictures.push_back(l.substr(l.find("width=")));
  EXPECT_EQ(pictures, (std::vector<std::string>{
                          "width=\"180\" height=\"120\" border=\"0\" alt=\"\"></DIV>",
                          "width=\"80\" height=\"70\" border=\"0\" alt=\"\"></DIV>"}));
}

// GDI handles are serial numbers that are never reused: every object made
// between two probe handles that still answers to GetObjectType is live.
HGDIOBJ ProbeHandle() {
  HGDIOBJ h = CreateSolidBrush(RGB(1, 2, 3));
  DeleteObject(h);
  return h;
}

int LiveObjectsBetween(HGDIOBJ first, HGDIOBJ last) {
  int live = 0;
  const auto a = reinterpret_cast<uintptr_t>(first);
  const auto b = reinterpret_cast<uintptr_t>(last);
  for (uintptr_t v = a + 1; v < b; ++v)
    live += GetObjectType(reinterpret_cast<HGDIOBJ>(v)) != 0;
  return live;
}

TEST_F(Render, NothingIsLeftBehindOnAnyPath) {
  TestFont arial("Arial", -16);
  const std::string text = RecordMetafile(machine, "text.emf", 400, 300, [&](HDC dc) {
    SelectObject(dc, arial.get());
    DrawText(dc, 100, 50, "Some text");
    DrawPicture(dc, 100, 100, 60, 60);
    DrawBands(dc, 200, 40, 120, 80);
  });
  // Too wide for a page bitmap: 500 before anything is drawn.
  const std::string huge = RecordMetafile(machine, "huge.emf", 30000, 100, [](HDC) {});
  const std::string junk = machine.scratch() + "/junk.emf";
  { std::ofstream(junk) << "not a metafile"; }
  Run(text); // stock objects and font caches are made once per process

  struct Case {
    std::string file;
    int32_t imageType;
    bool border;
    int32_t result; // -1: an error is raised
  } cases[] = {
      {text, 0, true, 0},
      {text, 1, false, 0},
      {text, 2, true, 0},
      {huge, 1, true, 500},
      {ql::ToWindowsPath(junk), 1, false, -1},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.file + " type " + std::to_string(k.imageType));
    std::filesystem::remove_all(outHost);
    std::filesystem::create_directories(outHost);
    options.ImageType = k.imageType;
    options.AddBorder = k.border;
    const HGDIOBJ before = ProbeHandle();
    int32_t result = -1;
    PageRun r;
    try {
      r = Run(k.file);
      result = r.Result;
    } catch (const std::exception &) {
      result = -1;
    }
    const HGDIOBJ after = ProbeHandle();
    ASSERT_GT(reinterpret_cast<uintptr_t>(after), reinterpret_cast<uintptr_t>(before));
    EXPECT_EQ(result, k.result);
    EXPECT_EQ(LiveObjectsBetween(before, after), 0);
    if (k.result != 0) {
      EXPECT_TRUE(OutFiles().empty());
      EXPECT_TRUE(r.Body.empty());
      EXPECT_TRUE(r.Styles.empty());
    }
  }
}

TEST_F(Render, DamagedMetafilesNeverCrash) {
  const auto files = CorpusFiles("emf/corrupted");
  if (files.empty())
    GTEST_SKIP() << "corpus not present";
  for (const std::string &f : files) {
    PageRun r;
    try {
      r = Run(ql::ToWindowsPath(f));
    } catch (const std::exception &) {
      continue; // an error the caller sees, with everything freed
    }
    EXPECT_TRUE(r.Result == 0 || r.Result == 500 || r.Result == 503) << f << " " << r.Result;
  }
  // Pages that are not metafiles at all.
  const std::string junk = machine.scratch() + "/junk.emf";
  { std::ofstream(junk) << "not a metafile"; }
  EXPECT_ANY_THROW(Run(ql::ToWindowsPath(junk)));
}

} // namespace
