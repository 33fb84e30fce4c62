// Picture seeds: packed DIBs of every depth, GIF streams and icon files,
// made of small drawings by the platform's bitmaps and picture classes.
#include "fuzz/seeds/SeedWriter.h"

#include "engine/gif/GIFImage.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Icon.h"

#include <cstring>

namespace seeds {
namespace {

// Colour bands, a circle and a diagonal on a 24-bit DC.
void Draw(HDC dc, int width, int height) {
  // Integer division makes the bands uneven when the height is not a multiple of 4. A height of 9
  // gives bands at 0–2, 2–4, 4–6 and 6–9.
  for (int i = 0; i < 4; ++i) {
    HBRUSH b = CreateSolidBrush(RGB(60 * i, 255 - 60 * i, 128));
    // Each band spans the full width and runs from a quarter of the height to the next quarter.
    const RECT band{0, height * i / 4, width, height * (i + 1) / 4};
    FillRect(dc, &band, b);
    DeleteObject(b);
  }
  // The ellipse covers the middle half and uses whatever pen and brush the DC holds.
  Ellipse(dc, width / 4, height / 4, width * 3 / 4, height * 3 / 4);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, width, height);
}

Bytes StreamBytes(TMemoryStream &stream) {
  const auto *p = static_cast<const std::uint8_t *>(stream.Memory());
  // Exactly Size() bytes are copied from the start of the stream's memory.
  return Bytes(p, p + stream.Size());
}

std::unique_ptr<TBitmap> Drawing(int width, int height) {
  auto bitmap = std::make_unique<TBitmap>();
  // The pixel format is set before the size.
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(width, height);
  Draw(bitmap->Canvas()->Handle(), width, height);
  return bitmap;
}

// The fuzz target's four leading bytes (usage, raster operation, stretch
// mode, geometry), then the DIB as GetDIBits gives it at a bit count.
void WriteDibSeeds(const std::filesystem::path &folder) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(12, 9, 1, 24, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  Draw(dc, 12, 9);
  // The bitmap is taken out of the DC before GetDIBits, because GetDIBits requires that the bitmap
  // not be selected into a DC.
  SelectObject(dc, old);
  const std::uint8_t leads[][4] = {{0, 0xCC, 0, 0x00}, {0, 0x66, 1, 0x43}, {0, 0xB8, 3, 0xC4}};
  int n = 0;
  for (WORD bits : {1, 4, 8, 16, 24, 32}) {
    // Room is made for a full 256-entry colour table, the largest any depth here can need, because
    // GetDIBits writes a table for palette depths.
    std::vector<std::uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto *header = reinterpret_cast<BITMAPINFOHEADER *>(info.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = 12;
    header->biHeight = (bits == 8) ? -9 : 9; // one top-down picture
    header->biPlanes = 1;
    header->biBitCount = bits;
    // Each row is padded to whole 32-bit words. At 24 bits, (12 * 24 + 31) / 32 * 4 = 36 bytes; at
    // 1 bit, (12 + 31) / 32 * 4 = 4 bytes.
    const size_t stride = size_t((12 * bits + 31) / 32 * 4);
    std::vector<std::uint8_t> pixels(stride * 9);
    GetDIBits(dc, bitmap, 0, 9, pixels.data(), reinterpret_cast<BITMAPINFO *>(info.data()),
              DIB_RGB_COLORS);
    // Only depths up to 8 keep a colour table. At 4 bits the info is cut to the header plus 16
    // entries of 4 bytes each.
    const size_t colors = bits <= 8 ? size_t(1) << bits : 0;
    info.resize(sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD));
    // The six depths cycle through the three leads, so each lead is used twice.
    const std::uint8_t *lead = leads[n % 3];
    Bytes seed(lead, lead + 4);
    seed.insert(seed.end(), info.begin(), info.end());
    seed.insert(seed.end(), pixels.begin(), pixels.end());
    WriteSeed(folder, "dib" + std::to_string(bits) + ".bin", seed);
    ++n;
  }
  DeleteObject(bitmap);
  DeleteDC(dc);
}

void WriteGifSeeds(const std::filesystem::path &folder) {
  // A new bitmap is drawn for each reduction method. Each GIF is named by the method's numeric
  // value.
  for (TColorReduction reduction : {WebPalette216, OctreePalette, BlackWhite}) {
    std::unique_ptr<TBitmap> bitmap = Drawing(20, 14);
    TGIFImage gif;
    gif.ReductionMethod = reduction;
    gif.Assign(bitmap.get());
    TMemoryStream stream;
    gif.SaveToStream(stream);
    WriteSeed(folder, "reduced" + std::to_string(int(reduction)) + ".gif", StreamBytes(stream));
  }
}

// Icons of 24 and 32 bits with a mask that leaves a ring transparent.
void WriteIconSeeds(const std::filesystem::path &folder) {
  for (UINT bits : {24u, 32u}) {
    const int w = 16, h = 16;
    // The colour bitmap takes the loop's depth. The mask is always 1 bit deep.
    HBITMAP color = CreateBitmap(w, h, 1, bits, nullptr);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, color);
    Draw(dc, w, h);
    SelectObject(dc, mask);
    // The mask is blacked out first, so only the edges painted white below differ from the rest.
    PatBlt(dc, 0, 0, w, h, BLACKNESS);
    const RECT ring[4] = {{0, 0, w, 1}, {0, h - 1, w, h}, {0, 0, 1, h}, {w - 1, 0, w, h}};
    // The four rectangles are the top, bottom, left and right edges, each one pixel wide. They
    // overlap at the corners.
    for (const RECT &r : ring)
      PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, WHITENESS);
    // Putting the old bitmap back releases the mask before the DC is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    // TRUE makes this an icon, so the two hotspot fields are not used.
    ICONINFO info{TRUE, 0, 0, mask, color};
    TIcon icon;
    icon.SetHandle(CreateIconIndirect(&info));
    // CreateIconIndirect makes its own copies of both bitmaps, so they can be deleted here.
    DeleteObject(color);
    DeleteObject(mask);
    TMemoryStream stream;
    icon.SaveToStream(stream);
    WriteSeed(folder, "icon" + std::to_string(bits) + ".ico", StreamBytes(stream));
  }
}

} // namespace

void WritePictureSeeds(const std::filesystem::path &root) {
  // Each picture kind gets its own seed folder under the root.
  WriteDibSeeds(root / "dib");
  WriteGifSeeds(root / "gif");
  WriteIconSeeds(root / "ico");
}

} // namespace seeds
