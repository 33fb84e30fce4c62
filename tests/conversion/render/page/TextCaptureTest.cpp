#include "engine/conversion/TextCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/conversion/PageRendererContext.h"
#include "tests/conversion/render/page/PageFixture.h"

namespace {

int CALLBACK TextOnlyProc(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record, int handleCount,
                          LPARAM data) {
  auto &c = *reinterpret_cast<TEnumData *>(data);
  ++c.Pass.RecordIndex;
  switch (record->iType) {
  case EMR_EXTTEXTOUTA:
    HandleExtTextOutA(record, dc, table, handleCount, c);
    break;
  case EMR_EXTTEXTOUTW:
    HandleExtTextOutW(record, dc, table, handleCount, c);
    break;
  case EMR_SMALLTEXTOUT:
    HandleSmallTextOut(record, dc, table, handleCount, c);
    break;
  default:
    PlayEnhMetaFileRecord(dc, table, record, static_cast<UINT>(handleCount));
  }
  return 1;
}

struct Capture : ::testing::Test {
  TempMachine machine;
  std::unique_ptr<TBitmap> page = WhitePage(400, 300);
  std::unique_ptr<TBitmap> measure = std::make_unique<TBitmap>();
  TEnumData c;

  void SetUp() override {
    c.PageBitmap = page.get();
    c.MeasureBitmap = measure.get();
    c.BitmapWidth = 400;
    c.BitmapHeight = 300;
  }

  void Play(const std::function<void(HDC)> &draw, int width = 400, int height = 300) {
    const std::string path = RecordMetafile(machine, "page.emf", width, height, draw);
    HENHMETAFILE emf = GetEnhMetaFileA(path.c_str());
    ASSERT_NE(emf, nullptr);
    const RECT area{0, 0, 400, 300};
    c.Pass.RecordIndex = 0;
    EXPECT_TRUE(EnumEnhMetaFile(page->Canvas()->Handle(), emf, TextOnlyProc, &c, &area));
    DeleteEnhMetaFile(emf);
  }
};

void Text(HDC dc, int x, int y, const std::string &s, const INT *dx = nullptr, UINT options = 0,
          const RECT *clip = nullptr) {
  ExtTextOutA(dc, x, y, options, clip, s.data(), static_cast<UINT>(s.size()), dx);
}

TEST_F(Capture, RunAtItsPlaceWithItsFont) {
  TestFont arial("Arial", -16, FW_BOLD);
  Play([&](HDC dc) {
    SelectObject(dc, arial.get());
    SetTextColor(dc, RGB(0x12, 0x34, 0xAB));
    Text(dc, 100, 50, "Hello");
  });
  ASSERT_EQ(c.Out.Runs.size(), 1u);
  const TTextOut &r = c.Out.Runs[0];
  EXPECT_EQ(r.Text, "Hello");
  EXPECT_EQ(r.Left, 100);
  EXPECT_EQ(r.Top, 50);
  EXPECT_GT(r.Right, r.Left + 30);
  EXPECT_EQ(r.Height, 16.0f);
  EXPECT_EQ(r.Face, "Arial");
  EXPECT_EQ(r.Style, RunStyleBold);
  EXPECT_EQ(r.Colour, "1234AB");
  EXPECT_GT(r.Baseline, r.Top + 10);
  EXPECT_LT(r.Baseline, r.Top + 17);
  EXPECT_EQ(r.PitchAndFamily & 0xF0, FF_SWISS);
  EXPECT_EQ(r.LinkIndex, -1);
  EXPECT_EQ(InkPixels(*page), 0); // captured text is not drawn
  EXPECT_TRUE(c.Out.AltText.empty());
}

// A font asked for by name alone takes the family of the face it gives;
// one that names its family keeps it.
TEST_F(Capture, AFontOfNoFamilyTakesTheFamilyOfItsFace) {
  TestFont sans("Arial", -16, FW_NORMAL, 0, ANSI_CHARSET, FF_DONTCARE);
  TestFont mono("Courier New", -16, FW_NORMAL, 0, ANSI_CHARSET, FF_DONTCARE);
  TestFont named("Arial", -16, FW_NORMAL, 0, ANSI_CHARSET, FF_ROMAN);
  Play([&](HDC dc) {
    SelectObject(dc, sans.get());
    Text(dc, 10, 10, "sans");
    SelectObject(dc, mono.get());
    Text(dc, 10, 50, "mono");
    SelectObject(dc, named.get());
    Text(dc, 10, 90, "named");
  });
  ASSERT_EQ(c.Out.Runs.size(), 3u);
  EXPECT_EQ(c.Out.Runs[0].PitchAndFamily & 0xF0, FF_SWISS);
  EXPECT_EQ(c.Out.Runs[1].PitchAndFamily & 0xF0, FF_MODERN);
  EXPECT_EQ(c.Out.Runs[2].PitchAndFamily & 0xF0, FF_ROMAN);
}

// Characters that step up (ETO_PDY) come out as one run per stretch on a
// line, each at its own place; a stretch on one line stays one run.
TEST_F(Capture, SteppedTextIsARunPerLine) {
  TestFont arial("Arial", -16);
  Play([&](HDC dc) {
    SelectObject(dc, arial.get());
    const INT steps[] = {10, 0, 10, 8, 10, 0, 10, 0};
    Text(dc, 100, 100, "abcd", steps, ETO_PDY);
    const INT level[] = {10, 0, 10, 0};
    Text(dc, 100, 200, "ef", level, ETO_PDY);
  });
  ASSERT_EQ(c.Out.Runs.size(), 3u);
  EXPECT_EQ(c.Out.Runs[0].Text, "ab");
  EXPECT_EQ(c.Out.Runs[0].Left, 100);
  EXPECT_EQ(c.Out.Runs[0].Top, 100);
  EXPECT_EQ(c.Out.Runs[1].Text, "cd");
  EXPECT_EQ(c.Out.Runs[1].Left, 120);
  EXPECT_EQ(c.Out.Runs[1].Top, 92) << "raised by its step, towards the top of the glyphs";
  EXPECT_EQ(c.Out.Runs[2].Text, "ef");
  EXPECT_EQ(c.Out.Runs[2].Top, 200);
}

TEST_F(Capture, CellHeightGivesTheCharacterHeight) {
  // CreateFont with a positive height asks for the character cell; the
  // run's height is the character height a browser's font size means.
  TestFont cell("Courier New", 42, FW_NORMAL, 0, ANSI_CHARSET, FF_MODERN);
  TestFont character("Courier New", -42, FW_NORMAL, 0, ANSI_CHARSET, FF_MODERN);
  int leading = 0;
  Play([&](HDC dc) {
    SelectObject(dc, cell.get());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    leading = tm.tmInternalLeading;
    Text(dc, 10, 10, "cell");
    SelectObject(dc, character.get());
    Text(dc, 10, 100, "char");
  });
  ASSERT_GT(leading, 0);
  ASSERT_EQ(c.Out.Runs.size(), 2u);
  EXPECT_EQ(c.Out.Runs[0].Height, static_cast<float>(42 - leading));
  EXPECT_EQ(c.Out.Runs[1].Height, 42.0f);
}

TEST_F(Capture, AlignmentMovesTheReferencePoint) {
  TestFont arial("Arial", -20);
  int ascent = 0;
  Play([&](HDC dc) {
    SelectObject(dc, arial.get());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ascent = tm.tmAscent;
    SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
    const INT dx[3] = {10, 10, 10};
    Text(dc, 200, 100, "abc", dx);
    SetTextAlign(dc, TA_BOTTOM | TA_CENTER);
    Text(dc, 200, 200, "abc", dx);
  });
  ASSERT_EQ(c.Out.Runs.size(), 2u);
  EXPECT_EQ(c.Out.Runs[0].Left, 170);
  EXPECT_EQ(c.Out.Runs[0].Right, 200);
  EXPECT_EQ(c.Out.Runs[0].Top, 100 - ascent);
  EXPECT_EQ(c.Out.Runs[0].Baseline, 100);
  EXPECT_EQ(c.Out.Runs[1].Left, 185);
  EXPECT_EQ(c.Out.Runs[1].Bottom, 200);
}

TEST_F(Capture, AdvancesGiveTheWidthExceptForOneBlank) {
  TestFont arial("Arial", -16);
  SIZE blank{};
  Play([&](HDC dc) {
    SelectObject(dc, arial.get());
    GetTextExtentPoint32A(dc, " ", 1, &blank);
    const INT dx[4] = {7, 7, 7, 7};
    Text(dc, 10, 10, "wide", dx);
    const INT one[1] = {40};
    Text(dc, 10, 60, " ", one);
  });
  ASSERT_EQ(c.Out.Runs.size(), 2u);
  EXPECT_EQ(c.Out.Runs[0].Right - c.Out.Runs[0].Left, 28);
  EXPECT_EQ(c.Out.Runs[1].Right - c.Out.Runs[1].Left, blank.cx);
}

TEST_F(Capture, TextThatCannotBeHtmlIsDrawn) {
  TestFont rotated("Arial", -16, FW_NORMAL, 900);
  TestFont symbol("Symbol", -16, FW_NORMAL, 0, SYMBOL_CHARSET, FF_DECORATIVE);
  Play([&](HDC dc) {
    SelectObject(dc, rotated.get());
    Text(dc, 50, 200, "Turned");
    SelectObject(dc, symbol.get());
    const std::u16string w = u"abg";
    ExtTextOutW(dc, 100, 100, 0, nullptr, reinterpret_cast<LPCWSTR>(w.data()), 3, nullptr);
    Text(dc, 100, 150, "abg");
    const std::u16string amp = u"&x";
    ExtTextOutW(dc, 200, 150, 0, nullptr, reinterpret_cast<LPCWSTR>(amp.data()), 2, nullptr);
  });
  // The recorder writes every text as 16-bit records: "abg" in the symbol
  // font is drawn both times, the text starting with an ampersand is taken.
  ASSERT_EQ(c.Out.Runs.size(), 1u);
  EXPECT_EQ(c.Out.Runs[0].Text, "&x");
  EXPECT_EQ(c.Out.AltText, "Turnedabgabg");
  EXPECT_GT(InkPixels(*page), 0);
  // 8-bit text in the symbol font is taken as it is.
  HDC dc = page->Canvas()->Handle();
  HGDIOBJ old = SelectObject(dc, symbol.get());
  EXPECT_TRUE(AddTextRun(dc, 10, 10, "abg", RECT{-1, -1, -1, -1}, {}, false, c));
  EXPECT_FALSE(AddTextRun(dc, 10, 10, "abg", RECT{-1, -1, -1, -1}, {}, true, c));
  SelectObject(dc, old);
  ASSERT_EQ(c.Out.Runs.size(), 2u);
  EXPECT_EQ(c.Out.Runs[1].Text, "abg");
}

// A line whose escapement moves it by less than a pixel over its length
// reads as upright text; one that climbs further, or runs upside down, is
// drawn, and its characters are kept for the alternative text.
TEST_F(Capture, NearlyLevelTextIsTextAndTurnedTextKeepsItsCharacters) {
  struct Case {
    int escapement;
    const char16_t *text;
    bool taken;
  } cases[] = {
      {1, u"\u65E5\u672C\u8A9E \u30C6\u30AD\u30B9\u30C8", true}, // a tenth of a degree
      {2, u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440", true},
      {3599, u"Level enough", true},                              // a tenth below
      {20, u"Two degrees over a long line of text", false},       // climbs several pixels
      {1800, u"Upside", false},
      {900, u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", false},
  };
  for (const Case &k : cases) {
    const std::u16string text = k.text;
    c.Out.Runs.clear();
    c.Out.AltText.clear();
    c.Out.AltChars.clear();
    TestFont font("Arial", -16, FW_NORMAL, k.escapement);
    Play([&](HDC dc) {
      SelectObject(dc, font.get());
      ExtTextOutW(dc, 50, 150, 0, nullptr, reinterpret_cast<LPCWSTR>(text.data()),
                  UINT(text.size()), nullptr);
    });
    EXPECT_EQ(c.Out.Runs.size(), k.taken ? 1u : 0u) << k.escapement;
    EXPECT_EQ(c.Out.AltText.empty(), k.taken) << k.escapement;
    EXPECT_EQ(c.Out.AltChars.size(), c.Out.AltText.size()) << k.escapement;
    if (!k.taken) {
      EXPECT_EQ(c.Out.AltChars, std::u32string(text.begin(), text.end())) << k.escapement;
    }
  }
}

TEST_F(Capture, GlyphIndexTextComesBackAsCharacters) {
  TestFont arial("Arial", -16);
  Play([&](HDC dc) {
    SelectObject(dc, arial.get());
    const std::u16string text = u"System 42";
    WORD glyphs[9] = {};
    GetGlyphIndicesW(dc, reinterpret_cast<LPCWSTR>(text.data()), 9, glyphs, 0);
    ExtTextOutW(dc, 20, 20, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(glyphs), 9,
                nullptr);
    // A glyph that no character maps to: the run is drawn, not misread.
    const WORD unknown[2] = {glyphs[0], 0xFFF0};
    ExtTextOutW(dc, 20, 120, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(unknown), 2,
                nullptr);
  });
  ASSERT_EQ(c.Out.Runs.size(), 1u);
  EXPECT_EQ(c.Out.Runs[0].Text, "System 42");
  EXPECT_GT(c.Out.Runs[0].Right - c.Out.Runs[0].Left, 40);
  EXPECT_EQ(c.Out.AltText, "S");
  EXPECT_GT(InkPixels(*page), 0);
}

TEST_F(Capture, GlyphIndexTextIsMeasuredByItsGlyphs) {
  // Omega has no place in the 8-bit text (it is written as '?'), but the
  // run is as wide as the glyphs the record draws, not as a '?'.
  TestFont arial("Arial", -32);
  SIZE drawn{}, asText{};
  Play([&](HDC dc) {
    SelectObject(dc, arial.get());
    const std::u16string text = u"a\u03a9b";
    WORD glyphs[3] = {};
    GetGlyphIndicesW(dc, reinterpret_cast<LPCWSTR>(text.data()), 3, glyphs, 0);
    GetTextExtentPointI(dc, glyphs, 3, &drawn);
    GetTextExtentPoint32A(dc, "a?b", 3, &asText);
    ExtTextOutW(dc, 20, 20, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(glyphs), 3,
                nullptr);
  });
  ASSERT_NE(drawn.cx, asText.cx);
  ASSERT_EQ(c.Out.Runs.size(), 1u);
  EXPECT_EQ(c.Out.Runs[0].Text, "a?b");
  EXPECT_EQ(c.Out.Runs[0].Right - c.Out.Runs[0].Left, drawn.cx);
}

TEST_F(Capture, ClippingCutsOrRefuses) {
  TestFont arial("Arial", -16);
  Play([&](HDC dc) {
    SelectObject(dc, arial.get());
    const INT dx[6] = {10, 10, 10, 10, 10, 10};
    const RECT clip{0, 0, 135, 300};
    Text(dc, 100, 20, "abcdef", dx, ETO_CLIPPED, &clip);
    IntersectClipRect(dc, 0, 100, 400, 300);
    Text(dc, 100, 40, "hidden", dx); // starts outside the clip region
    Text(dc, 100, 150, "seen", dx);
  });
  ASSERT_EQ(c.Out.Runs.size(), 2u);
  EXPECT_EQ(c.Out.Runs[0].Text, "abc");
  EXPECT_EQ(c.Out.Runs[1].Text, "seen");
  EXPECT_EQ(c.Out.AltText, "hidden");
}

// A line far longer than the page is cut where it leaves the clip rectangle
// or the page, also when every prefix must pass the kerning test.
TEST_F(Capture, VeryLongLineIsCutWhereItLeaves) {
  TestFont arial("Arial", -16);
  const std::string line(200000, 'a');
  const std::vector<INT> dx(line.size(), 10);
  for (bool kerning : {false, true}) {
    SCOPED_TRACE(kerning);
    c = TEnumData();
    SetUp();
    c.Options.TurnTextToImages2 = kerning;
    c.Options.KernPercentage = 100;
    Play([&](HDC dc) {
      SelectObject(dc, arial.get());
      const RECT clip{0, 0, 135, 300};
      Text(dc, 100, 20, line, dx.data(), ETO_CLIPPED, &clip);
      Text(dc, 100, 60, line, dx.data());
      Text(dc, 100, 100, line);
    });
    ASSERT_EQ(c.Out.Runs.size(), 3u);
    EXPECT_EQ(c.Out.Runs[0].Text, std::string(3, 'a'));
    EXPECT_EQ(c.Out.Runs[1].Text, std::string(30, 'a')); // 100 + 30 * 10 - 1 is the last column
    int fit = 0;
    SIZE whole{};
    HDC screen = measure->Canvas()->Handle();
    HGDIOBJ old = SelectObject(screen, arial.get());
    GetTextExtentExPointA(screen, line.data(), 1000, 300, &fit, nullptr, &whole);
    SelectObject(screen, old);
    EXPECT_EQ(c.Out.Runs[2].Text, std::string(size_t(fit), 'a'));
    EXPECT_LE(c.Out.Runs[2].Right, 400);
  }
}

TEST_F(Capture, OptionsAndPasses) {
  TestFont arial("Arial", -16);
  auto draw = [&](HDC dc) {
    SelectObject(dc, arial.get());
    Text(dc, 10, 10, "text");
  };
  c.Options.TurnTextToImages = true;
  Play(draw);
  EXPECT_TRUE(c.Out.Runs.empty());
  EXPECT_GT(InkPixels(*page), 0);

  c.Options.TurnTextToImages = false;
  c.Pass.FirstPass = false;
  page = WhitePage(400, 300);
  c.PageBitmap = page.get();
  Play(draw);
  EXPECT_TRUE(c.Out.Runs.empty()); // the second pass neither captures nor draws
  EXPECT_EQ(InkPixels(*page), 0);

  c.Pass.FirstPass = true;
  c.DriverText = true;
  Play(draw);
  EXPECT_TRUE(c.Out.Runs.empty());
  EXPECT_EQ(InkPixels(*page), 0);
  EXPECT_TRUE(c.Out.AltText.empty());
}

TEST_F(Capture, KerningDeviationDrawsTheRun) {
  TestFont arial("Arial", -16);
  c.Options.TurnTextToImages2 = true;
  c.Options.KernPercentage = 10;
  Play([&](HDC dc) {
    SelectObject(dc, arial.get());
    const INT tight[5] = {2, 2, 2, 2, 2};
    Text(dc, 10, 10, "Hello", tight);
    // The comparison leaves the last character's width out of the
    // canvas's width: advances summing to that are kept.
    INT fair[5];
    GetCharWidth32A(dc, 'H', 'H', &fair[0]);
    GetCharWidth32A(dc, 'e', 'e', &fair[1]);
    GetCharWidth32A(dc, 'l', 'l', &fair[2]);
    fair[3] = fair[2];
    fair[4] = 0;
    Text(dc, 10, 60, "Hello", fair);
  });
  ASSERT_EQ(c.Out.Runs.size(), 1u);
  EXPECT_EQ(c.Out.Runs[0].Top, 60);
  EXPECT_EQ(c.Out.AltText, "Hello");
}

// Text printed at a printer's resolution comes to the page scaled down: a
// run that continues the run before it starts at the device point where
// that one ends, and the earlier run's right edge is that point, not its
// rounded start plus its rounded width, which would leave a pixel between
// two runs of one line.
TEST_F(Capture, RunEndsWhereTheTextItContinuesStarts) {
  TestFont big("Arial", -100);
  const int pairs = 10;
  Play([&](HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 625, 625, nullptr);
    SetViewportExtEx(dc, 100, 100, nullptr); // 0.16 device pixels per unit
    SelectObject(dc, big.get());
    // Lines whose start and width fall on different fractions of a pixel.
    const INT first[7] = {72, 72, 72, 72, 72, 72, 71}; // 503 units: 80.48 pixels
    const INT second[7] = {40, 60, 60, 60, 60, 60, 60};
    for (int i = 0; i < pairs; ++i) {
      const int x = 1000 + 3 * i, y = 100 + 170 * i;
      Text(dc, x, y, "Imports", first);
      Text(dc, x + 503, y, " System", second);
    }
  });
  ASSERT_EQ(c.Out.Runs.size(), size_t(2 * pairs));
  for (int i = 0; i < pairs; ++i)
    EXPECT_EQ(c.Out.Runs[2 * i].Right, c.Out.Runs[2 * i + 1].Left)
        << "line " << i << " starting at " << c.Out.Runs[2 * i].Left;
}

// The spacing check compares whole percentages as integers: 29 of 100 is
// a deviation of 29, which floating point would floor to 28.
TEST_F(Capture, KerningDeviationAtItsBoundaryIsExact) {
  TestFont arial("Arial", -16);
  TCanvas &canvas = *measure->Canvas();
  canvas.Font.Name = "Arial";
  canvas.Font.Height = -16;
  // A text and advances whose sum s gives an exact whole percentage that
  // the floating-point quotient falls just short of.
  const std::string words = "Hello kerning at the boundary of the check";
  std::string text;
  int64_t sum = 0, percent = 0;
  for (size_t n = 2; n <= words.size() && sum == 0; ++n) {
    text = words.substr(0, n);
    const int64_t w = canvas.TextExtent(text).cx - canvas.TextWidth(text.substr(n - 1));
    for (int64_t s = 1; s < 4 * w && sum == 0; ++s) {
      const int64_t d = s > w ? s - w : w - s;
      if (d < s && (d * 100) % s == 0 &&
          std::floor(static_cast<double>(d) / static_cast<double>(s) * 100.0) <
              double(d * 100 / s)) {
        sum = s;
        percent = d * 100 / s;
      }
    }
  }
  ASSERT_GT(sum, 0);
  c.Options.TurnTextToImages2 = true;
  for (int32_t allowed : {int32_t(percent) - 1, int32_t(percent)}) {
    c.Out.Runs.clear();
    c.Out.AltText.clear();
    c.Options.KernPercentage = allowed;
    Play([&](HDC dc) {
      SelectObject(dc, arial.get());
      const size_t n = text.size();
      std::vector<INT> dx(n, INT(sum / int64_t(n)));
      dx[0] += INT(sum % int64_t(n));
      Text(dc, 10, 10, text, dx.data());
    });
    const bool kept = allowed >= percent;
    EXPECT_EQ(c.Out.Runs.size(), kept ? 1u : 0u)
        << "deviation " << percent << ", allowed " << allowed;
    EXPECT_EQ(c.Out.AltText, kept ? "" : text) << "allowed " << allowed;
  }
}

TEST_F(Capture, JoinTextSwitchesTheSpacingCheckOff) {
  TestFont arial("Arial", -16);
  c.Options.TurnTextToImages2 = true;
  c.Options.KernPercentage = 10;
  c.Options.JoinText = true;
  Play([&](HDC dc) {
    SelectObject(dc, arial.get());
    const INT tight[5] = {2, 2, 2, 2, 2};
    Text(dc, 10, 10, "Hello", tight);
  });
  ASSERT_EQ(c.Out.Runs.size(), 1u);
  EXPECT_EQ(c.Out.AltText, "");
}

TEST_F(Capture, OnlyTheWeight700IsBold) {
  const int weights[] = {600, 700, 800};
  TestFont semibold("Arial", -16, weights[0]), bold("Arial", -16, weights[1]),
      heavy("Arial", -16, weights[2]);
  const TestFont *fonts[] = {&semibold, &bold, &heavy};
  Play([&](HDC dc) {
    for (int i = 0; i < 3; ++i) {
      SelectObject(dc, fonts[i]->get());
      Text(dc, 10, 10 + 40 * i, "Weight");
    }
  });
  ASSERT_EQ(c.Out.Runs.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(c.Out.Runs[size_t(i)].Style & RunStyleBold, weights[i] == 700 ? RunStyleBold : 0)
        << weights[i];
}

TEST_F(Capture, AnisotropicMappingScalesToDevicePixels) {
  TestFont big("Arial", -64);
  Play([&](HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2000, 2000, nullptr);
    SetViewportExtEx(dc, 500, 500, nullptr);
    SelectObject(dc, big.get());
    const INT dx[2] = {100, 100};
    Text(dc, 400, 400, "ab", dx);
  });
  ASSERT_EQ(c.Out.Runs.size(), 1u);
  EXPECT_EQ(c.Out.Runs[0].Height, 16.0f);
  EXPECT_EQ(c.Out.Runs[0].Left, 100);
  EXPECT_EQ(c.Out.Runs[0].Top, 100);
  EXPECT_EQ(c.Out.Runs[0].Right - c.Out.Runs[0].Left, 50);
}

} // namespace
