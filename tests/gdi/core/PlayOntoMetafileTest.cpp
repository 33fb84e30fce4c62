// A metafile played onto a metafile DC is recorded inside the transform of
// its frame onto the play rectangle: the recording draws what playing the
// source draws, whatever the source's reference device, map mode, world
// transform and frame.
#include "tests/gdi/core/GdiTestBitmap.h"

#include "platform/gdi/GdiText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct Source {
  const char *name;
  int dpi;    // of the reference device
  RECT frame; // .01 mm
  int mapMode;
  bool world;
};

void PrintTo(const Source &s, std::ostream *out) {
  *out << s.name;
}

struct DcHandle {
  HDC dc;
  ~DcHandle() { DeleteDC(dc); }
};

HDC ReferenceAt(int dpi) {
  const SIZE mm{216, 356};
  return ql::CreateDeviceDc(SIZE{LONG(std::lround(mm.cx * dpi / 25.4)),
                                 LONG(std::lround(mm.cy * dpi / 25.4))},
                            mm);
}

// The source's mapping, set so that its drawing lies inside its frame.
void SetSourceMapping(HDC rec, const Source &s, double left, double top) {
  switch (s.mapMode) {
  case MM_ANISOTROPIC:
    // The form a document exporter writes: logical units of .01 mm.
    SetMapMode(rec, MM_ANISOTROPIC);
    SetWindowExtEx(rec, 2540, 2540, nullptr);
    SetViewportExtEx(rec, s.dpi, s.dpi, nullptr);
    SetWindowOrgEx(rec, 0, 0, nullptr);
    SetViewportOrgEx(rec, LONG(left), LONG(top), nullptr);
    break;
  case MM_HIMETRIC:
    SetMapMode(rec, MM_HIMETRIC);
    SetViewportOrgEx(rec, LONG(left), LONG(top), nullptr);
    break;
  default:
    SetViewportOrgEx(rec, LONG(left), LONG(top), nullptr);
    break;
  }
  if (s.world) {
    SetGraphicsMode(rec, GM_ADVANCED);
    XFORM x{0.9f, 0.1f, -0.1f, 0.9f, 0, 0};
    SetWorldTransform(rec, &x);
  }
}

// Shapes, a thick line and text, placed by fractions of the frame.
HENHMETAFILE MakeSource(const Source &s) {
  DcHandle ref{ReferenceAt(s.dpi)};
  HDC rec = CreateEnhMetaFileA(ref.dc, nullptr, &s.frame, nullptr);
  const double perUnit = s.dpi / 2540.0; // reference pixels per .01 mm
  const double left = std::min(s.frame.left, s.frame.right) * perUnit;
  const double top = std::min(s.frame.top, s.frame.bottom) * perUnit;
  const double width = std::abs(s.frame.right - s.frame.left) * perUnit;
  const double height = std::abs(s.frame.bottom - s.frame.top) * perUnit;
  SetSourceMapping(rec, s, left, top);
  auto at = [&](double u, double v) {
    POINT p{LONG(left + u * width), LONG(top + v * height)};
    DPtoLP(rec, &p, 1);
    return p;
  };
  HBRUSH red = CreateSolidBrush(RGB(200, 30, 30));
  HGDIOBJ oldBrush = SelectObject(rec, red);
  POINT a = at(0.1, 0.1), b = at(0.5, 0.3);
  Rectangle(rec, a.x, a.y, b.x, b.y);
  a = at(0.55, 0.1), b = at(0.9, 0.35);
  Ellipse(rec, a.x, a.y, b.x, b.y);
  POINT w0 = at(0, 0), w1 = at(0.02, 0);
  HPEN pen = CreatePen(PS_SOLID, std::abs(w1.x - w0.x) + 1, RGB(20, 20, 160));
  HGDIOBJ oldPen = SelectObject(rec, pen);
  POINT line[3] = {at(0.1, 0.5), at(0.5, 0.8), at(0.9, 0.5)};
  Polyline(rec, line, 3);
  POINT h0 = at(0, 0), h1 = at(0, 0.06);
  HFONT font = CreateFontA(-std::abs(h1.y - h0.y), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0,
                           0, 0, 0, "Arial");
  HGDIOBJ oldFont = SelectObject(rec, font);
  SetBkMode(rec, TRANSPARENT);
  POINT t = at(0.1, 0.85);
  const std::string text = "Own size";
  TextOutA(rec, t.x, t.y, text.c_str(), int(text.size()));
  SelectObject(rec, oldFont);
  SelectObject(rec, oldPen);
  SelectObject(rec, oldBrush);
  DeleteObject(font);
  DeleteObject(pen);
  DeleteObject(red);
  return CloseEnhMetaFile(rec);
}

// The source played onto a 300-dpi recording whose frame is the source's
// size, as a program prints a picture onto its page.
HENHMETAFILE RecordPlayed(HENHMETAFILE source, const RECT &frame) {
  const LONG fw = std::abs(frame.right - frame.left), fh = std::abs(frame.bottom - frame.top);
  DcHandle ref{ReferenceAt(300)};
  RECT page{0, 0, fw, fh};
  HDC rec = CreateEnhMetaFileA(ref.dc, nullptr, &page, nullptr);
  // The printing program's own state must not leak into the played page.
  SetTextColor(rec, RGB(0, 255, 0));
  SetMapMode(rec, MM_LOMETRIC);
  SetMapMode(rec, MM_TEXT);
  RECT place{0, 0, LONG(std::lround(fw * 300 / 2540.0)), LONG(std::lround(fh * 300 / 2540.0))};
  EXPECT_TRUE(PlayEnhMetaFile(rec, source, &place));
  return CloseEnhMetaFile(rec);
}

// Pixels that differ between two renderings, against the inked pixels.
double Mismatch(HENHMETAFILE a, HENHMETAFILE b, int width, int height) {
  TestBitmap pa(width, height), pb(width, height);
  RECT all{0, 0, width, height};
  PlayEnhMetaFile(pa.dc, a, &all);
  PlayEnhMetaFile(pb.dc, b, &all);
  long inked = 0, differ = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      COLORREF ca = pa.At(x, y), cb = pb.At(x, y);
      inked += ca != RGB(255, 255, 255);
      differ += ca != cb;
    }
  return inked ? double(differ) / double(inked) : 1.0;
}

const RECT kA4{0, 0, 21000, 29700};
const RECT kLetter{0, 0, 21590, 27940};
const RECT kLandscape{0, 0, 29700, 21000};
const RECT kFarOff{60000, 90000, 81000, 119700};
const RECT kFlipped{0, 29700, 21000, 0};

class PlayOntoMetafile : public ::testing::TestWithParam<Source> {};

TEST_P(PlayOntoMetafile, RecordingDrawsWhatThePlayDraws) {
  const Source &s = GetParam();
  HENHMETAFILE source = MakeSource(s);
  ASSERT_NE(source, nullptr);
  HENHMETAFILE played = RecordPlayed(source, s.frame);
  ASSERT_NE(played, nullptr);
  const LONG fw = std::abs(s.frame.right - s.frame.left);
  const LONG fh = std::abs(s.frame.bottom - s.frame.top);
  // At the printer's own resolution and at a screen's.
  for (double dpi : {300.0, 96.0}) {
    const int w = int(std::lround(fw * dpi / 2540)), h = int(std::lround(fh * dpi / 2540));
    EXPECT_LT(Mismatch(source, played, w, h), 0.03) << s.name << " at " << dpi << " dpi";
  }
  DeleteEnhMetaFile(played);
  DeleteEnhMetaFile(source);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PlayOntoMetafile,
    ::testing::Values(Source{"text81", 81, kA4, MM_TEXT, false},
                      Source{"text96", 96, kA4, MM_TEXT, false},
                      Source{"text300", 300, kA4, MM_TEXT, false},
                      Source{"text600", 600, kLetter, MM_TEXT, false},
                      Source{"text1200", 1200, kA4, MM_TEXT, true},
                      Source{"aniso96", 96, kA4, MM_ANISOTROPIC, false},
                      Source{"aniso96world", 96, kLandscape, MM_ANISOTROPIC, true},
                      Source{"aniso600", 600, kLetter, MM_ANISOTROPIC, false},
                      Source{"himetric96", 96, kA4, MM_HIMETRIC, false},
                      Source{"himetric1200", 1200, kLandscape, MM_HIMETRIC, true},
                      Source{"farOff96", 96, kFarOff, MM_ANISOTROPIC, false},
                      Source{"farOff600", 600, kFarOff, MM_TEXT, false},
                      Source{"flipped96", 96, kFlipped, MM_ANISOTROPIC, false}),
    [](const ::testing::TestParamInfo<Source> &p) { return std::string(p.param.name); });

// Nothing of the play outlives it in the recording: what the program
// draws after the play uses its own mapping and colours again.
TEST(PlayOntoMetafileState, RecordingReturnsToTheProgramsState) {
  HENHMETAFILE source = MakeSource(Source{"s", 96, kA4, MM_HIMETRIC, true});
  DcHandle ref{ql::CreateDeviceDc(SIZE{2480, 3508}, SIZE{210, 297})};
  RECT page{0, 0, 21000, 29700};
  HDC rec = CreateEnhMetaFileA(ref.dc, nullptr, &page, nullptr);
  SetMapMode(rec, MM_ANISOTROPIC);
  SetWindowExtEx(rec, 100, 100, nullptr);
  SetViewportExtEx(rec, 200, 200, nullptr);
  RECT place{100, 100, 600, 800}; // logical: 200..1200 x 200..1600 pixels
  ASSERT_TRUE(PlayEnhMetaFile(rec, source, &place));
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  RECT box{900, 1000, 1000, 1100}; // 1800..2000 x 2000..2200 pixels
  FillRect(rec, &box, green);
  DeleteObject(green);
  HENHMETAFILE played = CloseEnhMetaFile(rec);
  TestBitmap bitmap(2480, 3508);
  RECT all{0, 0, 2480, 3508};
  PlayEnhMetaFile(bitmap.dc, played, &all);
  EXPECT_EQ(bitmap.At(1900, 2100), RGB(0, 200, 0));
  EXPECT_EQ(bitmap.At(1790, 2100), RGB(255, 255, 255));
  // The play stayed inside its rectangle.
  bool outside = false;
  for (int y = 0; y < 3508; y += 4)
    for (int x = 0; x < 2480; x += 4)
      if ((x < 190 || x > 1210 || y < 190 || y > 1610) && !(x > 1790 && x < 2010) &&
          bitmap.At(x, y) != RGB(255, 255, 255))
        outside = true;
  EXPECT_FALSE(outside);
  DeleteEnhMetaFile(played);
  DeleteEnhMetaFile(source);
}

} // namespace
