// Windows metafiles (the 16-bit format) turned into enhanced metafiles:
// SetWinMetaFileBits plays every record onto a recording DC whose page
// mapping takes the metafile's window onto the picture's frame. Records are
// read with strict bounds checks; a record that does not fit its metafile
// ends the playback, one whose parameters do not fit its own size is passed
// over. Escapes and records of no drawing effect leave no mark.
#include "platform/base/ByteView.h"
#include "platform/base/WinError.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxWmfBytes = size_t(1) << 30;

// The record functions of the 16-bit metafile format.
enum : WORD {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kRealizePalette = 0x0035,
  kSetPalEntries = 0x0037,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetRop2 = 0x0104,
  kSetRelAbs = 0x0105,
  kSetPolyFillMode = 0x0106,
  kSetStretchBltMode = 0x0107,
  kSetTextCharExtra = 0x0108,
  kRestoreDc = 0x0127,
  kInvertRegion = 0x012A,
  kPaintRegion = 0x012B,
  kSelectClipRegion = 0x012C,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kResizePalette = 0x0139,
  kDibCreatePatternBrush = 0x0142,
  kDeleteObject = 0x01F0,
  kCreatePatternBrush = 0x01F9,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetTextJustification = 0x020A,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kOffsetWindowOrg = 0x020F,
  kOffsetViewportOrg = 0x0211,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kOffsetClipRgn = 0x0220,
  kFillRegion = 0x0228,
  kSetMapperFlags = 0x0231,
  kSelectPalette = 0x0234,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kScaleWindowExt = 0x0410,
  kScaleViewportExt = 0x0412,
  kExcludeClipRect = 0x0415,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kFloodFill = 0x0419,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kFrameRegion = 0x0429,
  kAnimatePalette = 0x0436,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kExtFloodFill = 0x0548,
  kRoundRect = 0x061C,
  kPatBlt = 0x061D,
  kEscape = 0x0626,
  kCreateRegion = 0x06FF,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kBitBlt = 0x0922,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kStretchBlt = 0x0B23,
  kDibStretchBlt = 0x0B41,
  kSetDibToDev = 0x0D33,
  kStretchDib = 0x0F43,
  kCreatePalette = 0x00F7,
};

// One record's parameters (after its size and function words), read with
// bounds checks: out of range reads give 0 and mark the record bad.
class Params {
public:
  Params(const BYTE *data, size_t size) : bytes_(data, size) {}
  size_t size() const { return bytes_.size(); }
  const BYTE *at(size_t offset) const { return bytes_.data() + offset; }
  bool Has(size_t offset, size_t bytes) const { return bytes_.Has(offset, bytes); }
  short I16(size_t word) const { return bytes_.I16(word * 2); }
  WORD U16(size_t word) const { return bytes_.U16(word * 2); }
  DWORD U32(size_t word) const { return DWORD(U16(word)) | DWORD(U16(word + 1)) << 16; }

private:
  ql::ByteView bytes_;
};

struct WmfHeader {
  WORD objects = 0;
  size_t recordsAt = 0;
};

bool ReadHeader(const BYTE *bits, size_t size, WmfHeader &out) {
  if (size < 18)
    return false;
  Params p(bits, size);
  const WORD type = p.U16(0), headerWords = p.U16(1), version = p.U16(2);
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300))
    return false;
  out.objects = p.U16(5);
  out.recordsAt = 18;
  return true;
}

// The window the metafile sets first, as the picture's logical extent when
// the caller gives no size.
bool FirstWindow(const BYTE *bits, size_t size, size_t at, POINT &org, SIZE &ext) {
  bool haveExt = false;
  while (at + 6 <= size) {
    Params rec(bits + at, size - at);
    const DWORD words = rec.U32(0);
    const WORD function = rec.U16(2);
    if (words < 3 || words > (size - at) / 2 || function == kEof)
      break;
    Params p(bits + at + 6, size_t(words) * 2 - 6);
    if (function == kSetWindowOrg && p.Has(0, 4))
      org = POINT{p.I16(1), p.I16(0)};
    if (function == kSetWindowExt && p.Has(0, 4) && p.I16(0) && p.I16(1)) {
      ext = SIZE{p.I16(1), p.I16(0)};
      haveExt = true;
    }
    if (haveExt)
      return true;
    at += size_t(words) * 2;
  }
  return false;
}

class WmfPlayer {
public:
  // frame: the picture's size in .01 mm, viewport: its size in pixels of
  // the recording DC.
  WmfPlayer(HDC dc, WORD objects, SIZE frame, SIZE viewport)
      : dc_(dc), table_(objects, nullptr), frame_(frame), viewport_(viewport) {}
  ~WmfPlayer() {
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    SelectObject(dc_, GetStockObject(WHITE_BRUSH));
    SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    for (HGDIOBJ h : table_)
      if (h)
        DeleteObject(h);
  }
  WmfPlayer(const WmfPlayer &) = delete;
  WmfPlayer &operator=(const WmfPlayer &) = delete;

  void Play(WORD function, const Params &p);

private:
  void Store(HGDIOBJ object) {
    auto slot = std::find(table_.begin(), table_.end(), nullptr);
    if (slot == table_.end()) {
      if (object)
        DeleteObject(object);
      return;
    }
    // A slot is taken even when the object could not be made, so that the
    // indices of later objects stay right.
    *slot = object ? object : GetStockObject(NULL_BRUSH);
    if (!object)
      stockSlots_.push_back(size_t(slot - table_.begin()));
  }
  // The object of a slot; none for an empty slot or one whose object could
  // not be made.
  HGDIOBJ Object(WORD index) const {
    if (index >= table_.size() ||
        std::find(stockSlots_.begin(), stockSlots_.end(), index) != stockSlots_.end())
      return nullptr;
    return table_[index];
  }
  void Delete(WORD index) {
    if (index >= table_.size() || !table_[index])
      return;
    const bool stock =
        std::find(stockSlots_.begin(), stockSlots_.end(), index) != stockSlots_.end();
    if (!stock)
      DeleteObject(table_[index]);
    stockSlots_.erase(std::remove(stockSlots_.begin(), stockSlots_.end(), index),
                      stockSlots_.end());
    table_[index] = nullptr;
  }

  bool Points(const Params &p, size_t firstWord, size_t count, std::vector<POINT> &out) const {
    if (!p.Has(firstWord * 2, count * 4))
      return false;
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
      out[i] = POINT{p.I16(firstWord + 2 * i), p.I16(firstWord + 2 * i + 1)};
    return true;
  }
  void Font(const Params &p);
  void Text(const Params &p);
  void ExtText(const Params &p);
  void PolyPolygonRecord(const Params &p);
  void Region(const Params &p);
  void Palette(const Params &p);
  void Dib(WORD function, const Params &p);
  void PatternBlit(WORD function, const Params &p);
  void MapMode(int mode);
  HRGN DeviceRegion(WORD index) const;
  void SelectClip(WORD index);
  HBRUSH BitmapBrush(const Params &p) const;

  HDC dc_;
  std::vector<HGDIOBJ> table_;
  std::vector<size_t> stockSlots_;
  SIZE frame_;
  SIZE viewport_;
  bool fixedMode_ = false; // a map mode of fixed units: the window extent stays
};

void WmfPlayer::Font(const Params &p) {
  if (!p.Has(0, 18)) {
    Store(nullptr);
    return;
  }
  LOGFONTA lf{};
  lf.lfHeight = p.I16(0);
  lf.lfWidth = p.I16(1);
  lf.lfEscapement = p.I16(2);
  lf.lfOrientation = p.I16(3);
  lf.lfWeight = p.I16(4);
  const BYTE *b = p.at(10);
  lf.lfItalic = b[0];
  lf.lfUnderline = b[1];
  lf.lfStrikeOut = b[2];
  lf.lfCharSet = b[3];
  lf.lfOutPrecision = b[4];
  lf.lfClipPrecision = b[5];
  lf.lfQuality = b[6];
  lf.lfPitchAndFamily = b[7];
  const size_t nameBytes = std::min<size_t>(LF_FACESIZE - 1, p.size() - 18);
  size_t n = 0;
  while (n < nameBytes && p.at(18)[n])
    ++n;
  std::memcpy(lf.lfFaceName, p.at(18), n);
  Store(CreateFontIndirectA(&lf));
}

void WmfPlayer::Text(const Params &p) {
  const WORD count = p.U16(0);
  const size_t padded = (size_t(count) + 1) / 2 * 2;
  if (!p.Has(2, padded + 4))
    return;
  const size_t after = (2 + padded) / 2;
  TextOutA(dc_, p.I16(after + 1), p.I16(after), reinterpret_cast<LPCSTR>(p.at(2)), count);
}

void WmfPlayer::ExtText(const Params &p) {
  if (!p.Has(0, 8))
    return;
  const int y = p.I16(0), x = p.I16(1);
  const WORD count = p.U16(2);
  UINT options = p.U16(3);
  size_t at = 8;
  RECT rect{};
  const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
  if (hasRect) {
    if (!p.Has(at, 8))
      return;
    rect = RECT{p.I16(4), p.I16(5), p.I16(6), p.I16(7)};
    at += 8;
  }
  const size_t padded = (size_t(count) + 1) / 2 * 2;
  if (!p.Has(at, count))
    return;
  const LPCSTR text = reinterpret_cast<LPCSTR>(p.at(at));
  // Advances: one per character, or a pair per character with ETO_PDY;
  // a record too short for its pairs keeps the flag only if it has them.
  const size_t dxAt = at + padded;
  if ((options & ETO_PDY) && !p.Has(dxAt, size_t(count) * 4))
    options &= ~UINT(ETO_PDY);
  const size_t dxCount = size_t(count) * ((options & ETO_PDY) ? 2 : 1);
  std::vector<INT> dx;
  if (count && p.Has(dxAt, dxCount * 2)) {
    dx.resize(dxCount);
    for (size_t i = 0; i < dxCount; ++i)
      dx[i] = p.I16(dxAt / 2 + i);
  } else {
    options &= ~UINT(ETO_PDY);
  }
  ExtTextOutA(dc_, x, y, options, hasRect ? &rect : nullptr, text, count,
              dx.empty() ? nullptr : dx.data());
}

void WmfPlayer::PolyPolygonRecord(const Params &p) {
  const WORD polys = p.U16(0);
  if (!polys || !p.Has(2, size_t(polys) * 2))
    return;
  std::vector<INT> counts(polys);
  size_t total = 0;
  for (WORD i = 0; i < polys; ++i)
    total += counts[i] = p.U16(1 + i);
  std::vector<POINT> points;
  if (Points(p, 1 + polys, total, points))
    PolyPolygon(dc_, points.data(), counts.data(), polys);
}

// A region of rectangles, made at once (not by combining one by one, which
// grows with the square of their number).
HRGN RegionOfRects(const std::vector<RECT> &rects) {
  if (rects.empty())
    return CreateRectRgn(0, 0, 0, 0);
  std::vector<BYTE> bytes(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  auto *data = reinterpret_cast<RGNDATA *>(bytes.data());
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = DWORD(rects.size());
  data->rdh.nRgnSize = DWORD(rects.size() * sizeof(RECT));
  std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
  return ExtCreateRegion(nullptr, DWORD(bytes.size()), data);
}

// A region object: scans of rectangles in logical units.
void WmfPlayer::Region(const Params &p) {
  // nextInChain, objectType, objectCount (2 words), regionSize, scanCount,
  // maxScan, bounding box (4 words), then the scans.
  const WORD scans = p.U16(5);
  std::vector<RECT> rects;
  size_t word = 11;
  for (WORD s = 0; s < scans; ++s) {
    const WORD count = p.U16(word);
    if (!p.Has((word + 3) * 2, size_t(count) * 2 + 2) || count % 2)
      break;
    const short top = p.I16(word + 1), bottom = p.I16(word + 2);
    for (WORD i = 0; i < count; i += 2) {
      const short left = p.I16(word + 3 + i), right = p.I16(word + 4 + i);
      if (left < right && top < bottom)
        rects.push_back(RECT{left, top, right, bottom});
    }
    word += 3 + count + 1;
  }
  Store(RegionOfRects(rects));
}

// The region of a table slot in device units of the DC, for clipping and
// painting (the metafile keeps its regions in logical units).
HRGN WmfPlayer::DeviceRegion(WORD index) const {
  auto *region = reinterpret_cast<HRGN>(Object(index));
  if (!region || GetObjectType(region) != OBJ_REGION)
    return nullptr;
  const DWORD size = GetRegionData(region, 0, nullptr);
  if (!size)
    return nullptr;
  std::vector<BYTE> bytes(size);
  auto *data = reinterpret_cast<RGNDATA *>(bytes.data());
  if (!GetRegionData(region, size, data))
    return nullptr;
  const auto *logical = reinterpret_cast<const RECT *>(data->Buffer);
  std::vector<RECT> rects(data->rdh.nCount);
  for (DWORD i = 0; i < data->rdh.nCount; ++i) {
    POINT corners[2] = {{logical[i].left, logical[i].top}, {logical[i].right, logical[i].bottom}};
    LPtoDP(dc_, corners, 2);
    rects[i] = RECT{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                    std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
  }
  return RegionOfRects(rects);
}

// The clip becomes a table slot's region; a slot without one clears it.
void WmfPlayer::SelectClip(WORD index) {
  HRGN region = DeviceRegion(index);
  SelectClipRgn(dc_, region);
  if (region)
    DeleteObject(region);
}

// A brush of a monochrome bitmap of the 16-bit world: the bitmap's header
// (type, width, height, bytes per row, planes, bits per pixel and a pointer
// field), 18 reserved bytes, then its rows, each a whole number of words.
HBRUSH WmfPlayer::BitmapBrush(const Params &p) const {
  if (!p.Has(0, 32))
    return nullptr;
  const int width = p.I16(1), height = p.I16(2), rowBytes = p.I16(3);
  const BYTE planes = *p.at(8), bitsPerPixel = *p.at(9);
  const size_t stride = size_t((width + 15) / 16 * 2);
  if (width <= 0 || height <= 0 || planes != 1 || bitsPerPixel != 1 || size_t(rowBytes) < stride ||
      !p.Has(32, size_t(rowBytes) * size_t(height)))
    return nullptr;
  std::vector<BYTE> rows(stride * size_t(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(&rows[size_t(y) * stride], p.at(32 + size_t(y) * size_t(rowBytes)), stride);
  HBITMAP bitmap = CreateBitmap(width, height, 1, 1, rows.data());
  if (!bitmap)
    return nullptr;
  HBRUSH brush = CreatePatternBrush(bitmap);
  DeleteObject(bitmap);
  return brush;
}

// The page mapping stays anisotropic, so that the picture keeps its frame;
// a mode of fixed units becomes the window extent that gives those units
// on the frame (the y axis up, but for MM_TEXT's pixels), and holds until
// a scalable mode comes back.
void WmfPlayer::MapMode(int mode) {
  double unit = 0; // .01 mm per logical unit
  switch (mode) {
  case MM_TEXT:
    SetWindowExtEx(dc_, viewport_.cx, viewport_.cy, nullptr);
    fixedMode_ = true;
    return;
  case MM_LOMETRIC:
    unit = 10;
    break;
  case MM_HIMETRIC:
    unit = 1;
    break;
  case MM_LOENGLISH:
    unit = 25.4;
    break;
  case MM_HIENGLISH:
    unit = 2.54;
    break;
  case MM_TWIPS:
    unit = 2540.0 / 1440.0;
    break;
  default: // MM_ISOTROPIC, MM_ANISOTROPIC: the extents set so far stay
    fixedMode_ = false;
    return;
  }
  const int cx = std::max(1, int(std::lround(frame_.cx / unit)));
  const int cy = std::max(1, int(std::lround(frame_.cy / unit)));
  SetWindowExtEx(dc_, cx, -cy, nullptr);
  fixedMode_ = true;
}

void WmfPlayer::Palette(const Params &p) {
  const WORD count = p.U16(1);
  if (!p.Has(4, size_t(count) * 4)) {
    Store(nullptr);
    return;
  }
  std::vector<PALETTEENTRY> entries(count);
  if (count)
    std::memcpy(entries.data(), p.at(4), size_t(count) * 4);
  Store(ql::CreatePaletteOf(entries));
}

// Whether a packed DIB (header, colour table, rows bits) lies wholly inside
// the bytes available; rows 0 means all of its rows.
bool DibFits(const BYTE *info, size_t available, UINT usage, size_t rows, ql::DibInfo &dib) {
  if (available < 40 || !ql::ParseDibInfo(info, available, usage, nullptr, dib))
    return false;
  const DWORD imageSize = ql::ByteView(info, available).U32(20);
  const bool rle = dib.compression == BI_RLE4 || dib.compression == BI_RLE8;
  const size_t height = rows ? std::min(rows, size_t(dib.height)) : size_t(dib.height);
  if (dib.infoBytes > available)
    return false;
  const size_t room = available - dib.infoBytes;
  if (rle)
    return imageSize <= room;
  // Compared without multiplying, which could wrap for a huge header.
  return height == 0 || dib.stride() <= room / height;
}

// A blit record without a picture: its raster operation with the brush,
// after a reserved word where the picture's usage would be.
void WmfPlayer::PatternBlit(WORD function, const Params &p) {
  if (function == kDibBitBlt && p.Has(0, 18))
    PatBlt(dc_, p.I16(8), p.I16(7), p.I16(6), p.I16(5), p.U32(0));
  else if (function == kDibStretchBlt && p.Has(0, 22))
    PatBlt(dc_, p.I16(10), p.I16(9), p.I16(8), p.I16(7), p.U32(0));
}

// Device-independent bitmaps inside a record: the header and bits must lie
// inside the record before they are drawn. Source rows count from the top
// in the record and from the bottom in a bottom-up DIB.
void WmfPlayer::Dib(WORD function, const Params &p) {
  struct Layout {
    size_t dibWord;
    bool stretch;
  };
  Layout l{};
  switch (function) {
  case kDibBitBlt:
    l = {8, false};
    break;
  case kDibStretchBlt:
    l = {10, true};
    break;
  case kStretchDib:
    l = {11, true};
    break;
  default: // kSetDibToDev
    l = {9, false};
    break;
  }
  if (!p.Has(l.dibWord * 2, 40)) {
    PatternBlit(function, p);
    return;
  }
  const BYTE *info = p.at(l.dibWord * 2);
  const size_t available = p.size() - l.dibWord * 2;
  const UINT usage = function == kStretchDib    ? p.U16(2)
                     : function == kSetDibToDev ? p.U16(0)
                                                : UINT(DIB_RGB_COLORS);
  ql::DibInfo dib;
  if (!DibFits(info, available, usage, function == kSetDibToDev ? p.U16(1) : 0, dib))
    return;
  const auto sourceY = [&](int y, int h) { return dib.topDown ? y : dib.height - y - h; };
  const auto *bmi = reinterpret_cast<const BITMAPINFO *>(info);
  const BYTE *pixels = info + dib.infoBytes;
  const DWORD rop = p.U32(0);
  switch (function) {
  case kDibBitBlt:
    StretchDIBits(dc_, p.I16(7), p.I16(6), p.I16(5), p.I16(4), p.I16(3),
                  sourceY(p.I16(2), p.I16(4)), p.I16(5), p.I16(4), pixels, bmi, DIB_RGB_COLORS,
                  rop);
    return;
  case kDibStretchBlt:
    StretchDIBits(dc_, p.I16(9), p.I16(8), p.I16(7), p.I16(6), p.I16(5),
                  sourceY(p.I16(4), p.I16(2)), p.I16(3), p.I16(2), pixels, bmi, DIB_RGB_COLORS,
                  rop);
    return;
  case kStretchDib:
    StretchDIBits(dc_, p.I16(10), p.I16(9), p.I16(8), p.I16(7), p.I16(6),
                  sourceY(p.I16(5), p.I16(3)), p.I16(4), p.I16(3), pixels, bmi, usage, rop);
    return;
  default:
    SetDIBitsToDevice(dc_, p.I16(8), p.I16(7), p.U16(6), p.U16(5), p.I16(4), p.I16(3), p.U16(2),
                      p.U16(1), pixels, bmi, usage);
    return;
  }
}

void WmfPlayer::Play(WORD function, const Params &p) {
  const auto pt = [&](size_t word) { return POINT{p.I16(word + 1), p.I16(word)}; };
  switch (function) {
  case kSaveDc:
    SaveDC(dc_);
    return;
  case kRestoreDc:
    RestoreDC(dc_, p.I16(0));
    return;
  case kSetBkMode:
    SetBkMode(dc_, p.U16(0));
    return;
  case kSetRop2:
    SetROP2(dc_, p.U16(0));
    return;
  case kSetPolyFillMode:
    SetPolyFillMode(dc_, p.U16(0));
    return;
  case kSetStretchBltMode:
    SetStretchBltMode(dc_, p.U16(0));
    return;
  case kSetTextCharExtra:
    SetTextCharacterExtra(dc_, p.I16(0));
    return;
  case kSetTextAlign:
    SetTextAlign(dc_, p.U16(0));
    return;
  case kSetBkColor:
    SetBkColor(dc_, p.U32(0));
    return;
  case kSetTextColor:
    SetTextColor(dc_, p.U32(0));
    return;
  case kSetTextJustification:
    SetTextJustification(dc_, p.I16(1), p.I16(0));
    return;
  case kSetMapperFlags:
    SetMapperFlags(dc_, p.U32(0));
    return;
  case kSetWindowOrg:
    SetWindowOrgEx(dc_, p.I16(1), p.I16(0), nullptr);
    return;
  case kSetMapMode:
    MapMode(p.I16(0));
    return;
  case kSetWindowExt:
    if (!fixedMode_)
      SetWindowExtEx(dc_, p.I16(1), p.I16(0), nullptr);
    return;
  case kOffsetWindowOrg:
    OffsetWindowOrgEx(dc_, p.I16(1), p.I16(0), nullptr);
    return;
  case kScaleWindowExt:
    if (!fixedMode_)
      ScaleWindowExtEx(dc_, p.I16(3), p.I16(2), p.I16(1), p.I16(0), nullptr);
    return;
  case kMoveTo:
    MoveToEx(dc_, p.I16(1), p.I16(0), nullptr);
    return;
  case kLineTo:
    LineTo(dc_, p.I16(1), p.I16(0));
    return;
  case kExcludeClipRect:
    ExcludeClipRect(dc_, p.I16(3), p.I16(2), p.I16(1), p.I16(0));
    return;
  case kIntersectClipRect:
    IntersectClipRect(dc_, p.I16(3), p.I16(2), p.I16(1), p.I16(0));
    return;
  case kOffsetClipRgn:
    OffsetClipRgn(dc_, p.I16(1), p.I16(0));
    return;
  case kEllipse:
    Ellipse(dc_, p.I16(3), p.I16(2), p.I16(1), p.I16(0));
    return;
  case kRectangle:
    Rectangle(dc_, p.I16(3), p.I16(2), p.I16(1), p.I16(0));
    return;
  case kRoundRect:
    RoundRect(dc_, p.I16(5), p.I16(4), p.I16(3), p.I16(2), p.I16(1), p.I16(0));
    return;
  case kArc:
  case kPie:
  case kChord: {
    const POINT end = pt(0), start = pt(2);
    const int l = p.I16(7), t = p.I16(6), r = p.I16(5), b = p.I16(4);
    if (function == kArc)
      Arc(dc_, l, t, r, b, start.x, start.y, end.x, end.y);
    else if (function == kPie)
      Pie(dc_, l, t, r, b, start.x, start.y, end.x, end.y);
    else
      Chord(dc_, l, t, r, b, start.x, start.y, end.x, end.y);
    return;
  }
  case kSetPixel:
    SetPixelV(dc_, p.I16(3), p.I16(2), p.U32(0));
    return;
  case kFloodFill:
    ExtFloodFill(dc_, p.I16(3), p.I16(2), p.U32(0), FLOODFILLBORDER);
    return;
  case kExtFloodFill:
    ExtFloodFill(dc_, p.I16(4), p.I16(3), p.U32(1), p.U16(0));
    return;
  case kPatBlt:
    PatBlt(dc_, p.I16(5), p.I16(4), p.I16(3), p.I16(2), p.U32(0));
    return;
  case kPolygon:
  case kPolyline: {
    std::vector<POINT> points;
    if (!Points(p, 1, p.U16(0), points))
      return;
    if (function == kPolygon)
      Polygon(dc_, points.data(), int(points.size()));
    else
      Polyline(dc_, points.data(), int(points.size()));
    return;
  }
  case kPolyPolygon:
    PolyPolygonRecord(p);
    return;
  case kTextOut:
    Text(p);
    return;
  case kExtTextOut:
    ExtText(p);
    return;
  case kCreatePenIndirect: {
    if (!p.Has(0, 10)) {
      Store(nullptr);
      return;
    }
    Store(CreatePen(p.U16(0), p.I16(1), p.U32(3)));
    return;
  }
  case kCreateBrushIndirect: {
    if (!p.Has(0, 8)) {
      Store(nullptr);
      return;
    }
    // Only solid, hollow and hatched brushes are held in the record; a
    // pattern style has its picture elsewhere (its hatch word is no
    // picture) and is drawn in the brush's colour.
    const UINT style = p.U16(0);
    const bool simple = style == BS_SOLID || style == BS_NULL || style == BS_HATCHED;
    LOGBRUSH brush{simple ? style : UINT(BS_SOLID), p.U32(1), simple ? ULONG_PTR(p.U16(3)) : 0};
    Store(CreateBrushIndirect(&brush));
    return;
  }
  case kCreateFontIndirect:
    Font(p);
    return;
  case kDibCreatePatternBrush: {
    // A BS_PATTERN brush's picture holds its colours, whatever the usage says.
    const UINT usage = p.U16(0) == BS_PATTERN ? UINT(DIB_RGB_COLORS) : UINT(p.U16(1));
    ql::DibInfo dib;
    const bool fits = p.size() >= 4 && DibFits(p.at(4), p.size() - 4, usage, 0, dib);
    Store(fits ? CreateDIBPatternBrushPt(p.at(4), usage) : nullptr);
    return;
  }
  case kCreatePatternBrush:
    Store(BitmapBrush(p));
    return;
  case kCreatePalette:
    Palette(p);
    return;
  case kCreateRegion:
    Region(p);
    return;
  case kSelectObject:
    if (HGDIOBJ object = Object(p.U16(0))) {
      if (GetObjectType(object) == OBJ_REGION)
        SelectClip(p.U16(0));
      else
        SelectObject(dc_, object);
    }
    return;
  case kSelectPalette:
    if (HGDIOBJ object = Object(p.U16(0)))
      SelectPalette(dc_, reinterpret_cast<HPALETTE>(object), FALSE);
    return;
  case kRealizePalette:
    RealizePalette(dc_);
    return;
  case kDeleteObject:
    Delete(p.U16(0));
    return;
  case kSelectClipRegion:
    SelectClip(p.U16(0));
    return;
  case kFillRegion:
  case kFrameRegion:
  case kPaintRegion:
  case kInvertRegion: {
    HRGN region = DeviceRegion(p.U16(0));
    if (!region)
      return;
    if (function == kFillRegion)
      FillRgn(dc_, region, reinterpret_cast<HBRUSH>(Object(p.U16(1))));
    else if (function == kFrameRegion)
      FrameRgn(dc_, region, reinterpret_cast<HBRUSH>(Object(p.U16(1))), p.I16(3), p.I16(2));
    else if (function == kPaintRegion)
      PaintRgn(dc_, region);
    else
      InvertRgn(dc_, region);
    DeleteObject(region);
    return;
  }
  case kDibBitBlt:
  case kDibStretchBlt:
  case kStretchDib:
  case kSetDibToDev:
    Dib(function, p);
    return;
  default:
    // Viewports belong to the picture, not to the metafile; escapes and
    // palette animation leave no mark.
    return;
  }
}

} // namespace

HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE *bits, HDC reference,
                                const METAFILEPICT *picture) {
  WmfHeader header;
  if (!bits || size > kMaxWmfBytes || !ReadHeader(bits, size, header)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  POINT org{0, 0};
  SIZE ext{0, 0};
  const bool window = FirstWindow(bits, size, header.recordsAt, org, ext);
  // The picture's frame: the caller's size, else the metafile's window at
  // 96 units per inch.
  RECT frame{0, 0, 0, 0};
  if (picture && (picture->mm == MM_ANISOTROPIC || picture->mm == MM_ISOTROPIC) &&
      picture->xExt > 0 && picture->yExt > 0)
    frame = RECT{0, 0, picture->xExt, picture->yExt};
  else if (window)
    frame = RECT{0, 0, LONG(std::abs(ext.cx) * 2540L / 96), LONG(std::abs(ext.cy) * 2540L / 96)};
  if (frame.right <= 0 || frame.bottom <= 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HDC dc = CreateEnhMetaFileA(reference, nullptr, &frame, nullptr);
  if (!dc)
    return nullptr;
  const int pxW = GetDeviceCaps(dc, HORZRES), pxH = GetDeviceCaps(dc, VERTRES);
  const int mmW = std::max(1, GetDeviceCaps(dc, HORZSIZE)),
            mmH = std::max(1, GetDeviceCaps(dc, VERTSIZE));
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, org.x, org.y, nullptr);
  SetWindowExtEx(dc, window ? ext.cx : frame.right, window ? ext.cy : frame.bottom, nullptr);
  const SIZE viewport{std::max(1, int(std::lround(frame.right * double(pxW) / (mmW * 100.0)))),
                      std::max(1, int(std::lround(frame.bottom * double(pxH) / (mmH * 100.0))))};
  SetViewportExtEx(dc, viewport.cx, viewport.cy, nullptr);
  {
    WmfPlayer player(dc, header.objects, SIZE{frame.right, frame.bottom}, viewport);
    size_t at = header.recordsAt;
    while (at + 6 <= size) {
      Params rec(bits + at, size - at);
      const DWORD words = rec.U32(0);
      const WORD function = rec.U16(2);
      if (words < 3 || words > (size - at) / 2 || function == kEof)
        break;
      player.Play(function, Params(bits + at + 6, size_t(words) * 2 - 6));
      at += size_t(words) * 2;
    }
  }
  return CloseEnhMetaFile(dc);
}
