// A metafile played onto a metafile DC is recorded inside the transform of
// its frame onto the play rectangle: the recording draws what playing the
// source draws, whatever the source's reference device, map mode, world
// transform and frame.
#include "tests/gdi/core/GdiFixture.h"

#include "tests/fixtures/EveryRecordPage.h"
#include "tests/fixtures/PageSizeSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>

namespace {

using fixtures::PageSpec;

struct DcHandle {
  HDC dc;
  ~DcHandle() { DeleteDC(dc); }
};

// The source played onto a 300-dpi recording whose frame is the source's
// size, as a program prints a picture onto its page.
HENHMETAFILE RecordPlayed(HENHMETAFILE source, const RECT &frame) {
  const LONG fw = std::abs(frame.right - frame.left), fh = std::abs(frame.bottom - frame.top);
  DcHandle ref{fixtures::PageReferenceAt(300)};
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

class PlayOntoMetafile : public ::testing::TestWithParam<PageSpec> {};

TEST_P(PlayOntoMetafile, RecordingDrawsWhatThePlayDraws) {
  const PageSpec &s = GetParam();
  HENHMETAFILE source = fixtures::MakePage(s);
  ASSERT_NE(source, nullptr);
  HENHMETAFILE played = RecordPlayed(source, s.frame);
  ASSERT_NE(played, nullptr);
  const LONG fw = std::abs(s.frame.right - s.frame.left);
  const LONG fh = std::abs(s.frame.bottom - s.frame.top);
  // At the printer's own resolution and at a screen's.
  for (double dpi : {300.0, 96.0}) {
    const int w = int(std::lround(fw * dpi / 2540)), h = int(std::lround(fh * dpi / 2540));
    EXPECT_LT(PlayedMismatch(source, played, w, h), 0.03) << s.name << " at " << dpi << " dpi";
  }
  DeleteEnhMetaFile(played);
  DeleteEnhMetaFile(source);
}

INSTANTIATE_TEST_SUITE_P(Sources, PlayOntoMetafile, ::testing::ValuesIn(fixtures::PageSizeSet()),
                         [](const ::testing::TestParamInfo<PageSpec> &p) {
                           return std::string(p.param.name);
                         });

// Nothing of the play outlives it in the recording: what the program
// draws after the play uses its own mapping and colours again.
TEST(PlayOntoMetafileState, RecordingReturnsToTheProgramsState) {
  HENHMETAFILE source =
      fixtures::MakePage(PageSpec{"s", 96, {0, 0, 21000, 29700}, MM_HIMETRIC, true});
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

// What a record of the type does, with the forms one call may record in
// counted as one: 16-bit points as 32-bit ones, every text record as the
// wide one (a poly text as one per string), every mapping record as a
// change of the mapping (recorded as the whole played mapping).
DWORD Kind(const BYTE *record) {
  DWORD type;
  std::memcpy(&type, record, 4);
  switch (type) {
  case EMR_POLYBEZIER16:
  case EMR_POLYGON16:
  case EMR_POLYLINE16:
  case EMR_POLYBEZIERTO16:
  case EMR_POLYLINETO16:
  case EMR_POLYPOLYLINE16:
  case EMR_POLYPOLYGON16:
    return type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER);
  case EMR_POLYDRAW16:
    return EMR_POLYDRAW;
  case EMR_EXTTEXTOUTA:
  case EMR_SMALLTEXTOUT:
  case EMR_POLYTEXTOUTA:
  case EMR_POLYTEXTOUTW:
    return EMR_EXTTEXTOUTW;
  case EMR_SETWINDOWEXTEX:
  case EMR_SETWINDOWORGEX:
  case EMR_SETVIEWPORTEXTEX:
  case EMR_SETVIEWPORTORGEX:
  case EMR_SCALEVIEWPORTEXTEX:
  case EMR_SCALEWINDOWEXTEX:
  case EMR_MODIFYWORLDTRANSFORM:
  case EMR_SETWORLDTRANSFORM:
    return EMR_SETMAPMODE;
  default:
    return type;
  }
}

// How many records of each kind a metafile holds (poly text: per string).
std::map<DWORD, int> KindCounts(HENHMETAFILE emf, bool byKind = true) {
  const std::vector<BYTE> bytes = [&] {
    std::vector<BYTE> b(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(b.size()), b.data());
    return b;
  }();
  std::map<DWORD, int> counts;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    DWORD type, size, strings = 1;
    std::memcpy(&type, &bytes[at], 4);
    std::memcpy(&size, &bytes[at + 4], 4);
    if (type == EMR_POLYTEXTOUTA || type == EMR_POLYTEXTOUTW)
      std::memcpy(&strings, &bytes[at + 36], 4);
    counts[byKind ? Kind(&bytes[at]) : type] += int(strings);
    at += size;
  }
  return counts;
}

// Every record type the player draws or changes state with reaches the
// recording (none is applied to the recording DC alone), and the recording
// draws what the play draws.
TEST(PlayOntoMetafileState, EveryRecordTypeReachesTheRecording) {
  HENHMETAFILE source = fixtures::MakeEveryRecordPage();
  ASSERT_NE(source, nullptr);
  HENHMETAFILE played = RecordPlayed(source, fixtures::kEveryRecordFrame);
  ASSERT_NE(played, nullptr);
  const std::map<DWORD, int> from = KindCounts(source), to = KindCounts(played);
  std::map<DWORD, int> types;
  for (const auto &[type, count] : KindCounts(source, false))
    types[type] = count;
#define QL_EXPECT_IN_SOURCE(name, number, minimumSize, handler)                                    \
  if (std::string(#handler) != "Skip") {                                                           \
    EXPECT_TRUE(types.count(number)) << "the page holds no " #name;                                \
  }
  QL_EMF_RECORD_TYPES(QL_EXPECT_IN_SOURCE)
#undef QL_EXPECT_IN_SOURCE
  for (const auto &[kind, count] : from) {
    if (kind == EMR_HEADER || kind == EMR_EOF || kind == EMR_GDICOMMENT)
      continue;
    const auto it = to.find(kind);
    EXPECT_GE(it == to.end() ? 0 : it->second, count) << ql::EmfRecordName(kind);
  }
  for (double dpi : {300.0, 96.0}) {
    const int w = int(std::lround(21000 * dpi / 2540)), h = int(std::lround(29700 * dpi / 2540));
    EXPECT_LT(PlayedMismatch(source, played, w, h), 0.03) << dpi << " dpi";
  }
  DeleteEnhMetaFile(played);
  DeleteEnhMetaFile(source);
}

} // namespace
