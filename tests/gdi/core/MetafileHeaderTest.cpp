// The optional fields at the end of a metafile header, and how the frame is
// placed when a metafile is played.
#include "tests/gdi/core/GdiFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A metafile on the printer-like reference device whose frame starts at
// `origin` (.01 mm) on both axes, holding one black square 100..300 reference
// pixels inside the frame's corner.
std::vector<BYTE> SquareMetafile(LONG origin) {
  RECT frame{origin, origin, origin + 2625, origin + 2625};
  HDC rec = CreateEnhMetaFileA(PrinterReference(), nullptr, &frame, nullptr);
  // The frame's corner in reference pixels: 4960 pixels per 210 mm.
  const int corner = int(origin * 4960.0 / 21000.0 + 0.5);
  SelectObject(rec, GetStockObject(BLACK_BRUSH));
  Rectangle(rec, corner + 100, corner + 100, corner + 300, corner + 300);
  return TakeMetafileBytes(CloseEnhMetaFile(rec));
}

// Bounding box of the black pixels after playing onto 64 x 64 pixels
// (right and bottom exclusive; all zero when nothing was drawn).
RECT PlayedInk(const std::vector<BYTE> &bytes) {
  HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
  EXPECT_NE(emf, nullptr);
  if (emf == nullptr)
    return RECT{};
  TestBitmap bmp(64, 64);
  RECT rect{0, 0, 64, 64};
  EXPECT_TRUE(PlayEnhMetaFile(bmp.dc, emf, &rect));
  DeleteEnhMetaFile(emf);
  RECT ink{64, 64, 0, 0};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (bmp.At(x, y) == RGB(0, 0, 0)) {
        ink.left = std::min<LONG>(ink.left, x);
        ink.top = std::min<LONG>(ink.top, y);
        ink.right = std::max<LONG>(ink.right, x + 1);
        ink.bottom = std::max<LONG>(ink.bottom, y + 1);
      }
  return ink.right == 0 ? RECT{} : ink;
}

ENHMETAHEADER HeaderOf(const std::vector<BYTE> &bytes) {
  ENHMETAHEADER h{};
  HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
  EXPECT_NE(emf, nullptr);
  if (emf != nullptr) {
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    DeleteEnhMetaFile(emf);
  }
  return h;
}

// 200 of the frame's 620 reference pixels map onto 64 pixels: about 10..31.
void ExpectSquareInTheCorner(const RECT &ink) {
  EXPECT_NEAR(ink.left, 10, 1);
  EXPECT_NEAR(ink.top, 10, 1);
  EXPECT_NEAR(ink.right, 31, 1);
  EXPECT_NEAR(ink.bottom, 31, 1);
}

} // namespace

TEST(MetafileHeader, DescriptionOverTheOptionalFieldsHidesThem) {
  std::vector<BYTE> bytes = SquareMetafile(0);
  ASSERT_GE(HeaderOf(bytes).nSize, 108u);
  ExpectSquareInTheCorner(PlayedInk(bytes));
  // A description of ten characters written from byte 88 on, as older
  // writers do: its characters are no pixel format and no micrometre size.
  std::vector<BYTE> overlapped = bytes;
  Put32(overlapped, 60, 10); // nDescription
  Put32(overlapped, 64, 88); // offDescription
  const char16_t text[10] = u"Drawing 1";
  std::memcpy(&overlapped[88], text, sizeof text);
  const ENHMETAHEADER h = HeaderOf(overlapped);
  EXPECT_EQ(h.szlMicrometers.cx, 0);
  EXPECT_EQ(h.szlMicrometers.cy, 0);
  EXPECT_EQ(h.cbPixelFormat, 0u);
  EXPECT_EQ(h.bOpenGL, 0u);
  ExpectSquareInTheCorner(PlayedInk(overlapped));
  // A description from byte 100 leaves the pixel-format fields in place
  // and hides only the micrometre size.
  std::vector<BYTE> partly = bytes;
  Put32(partly, 60, 4);
  Put32(partly, 64, 100);
  Put32(partly, 96, 1); // bOpenGL
  const ENHMETAHEADER p = HeaderOf(partly);
  EXPECT_EQ(p.bOpenGL, 1u);
  EXPECT_EQ(p.szlMicrometers.cx, 0);
  // A description after the fields leaves them all.
  const ENHMETAHEADER own = HeaderOf(bytes);
  EXPECT_EQ(own.szlMicrometers.cx, 210000);
  EXPECT_EQ(own.szlMicrometers.cy, 297000);
}

// The frame is placed through the millimetre size. A micrometre size that
// disagrees with it would move a frame far from the origin by the
// difference, and the drawing would lose its top and left.
TEST(MetafileHeader, FrameFarFromTheOriginIsPlacedByTheMillimetreSize) {
  std::vector<BYTE> bytes = SquareMetafile(50000);
  ExpectSquareInTheCorner(PlayedInk(bytes));
  std::vector<BYTE> disagreeing = bytes;
  Put32(disagreeing, 100, 212000); // micrometres, 1 % off the 210 mm
  Put32(disagreeing, 104, 300000);
  ASSERT_EQ(HeaderOf(disagreeing).szlMicrometers.cx, 212000);
  ExpectSquareInTheCorner(PlayedInk(disagreeing));
}
