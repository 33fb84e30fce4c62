// Turning GDI calls on a metafile DC into an enhanced metafile.
#include "platform/gdi/emf/EmfRecorder.h"

#include "platform/gdi/dc/DeviceContext.h"

#include <algorithm>

namespace ql {

// A null frame leaves hasFrame_ false, so Finish derives the frame from the recorded bounds. A
// frame that is given is copied and used as it stands.
EmfRecorder::EmfRecorder(SIZE refPixels, SIZE refMillimeters, const RECT *frame,
                         std::u16string description, std::string fileName)
    : refPixels_(refPixels), refMillimeters_(refMillimeters), description_(std::move(description)),
      fileName_(std::move(fileName)) {
  if (frame) {
    hasFrame_ = true;
    frame_ = *frame;
  }
}

void EmfRecorder::Append(const BYTE *record, size_t size) {
  // A record shorter than the 8-byte type-and-size prefix, or not a multiple of 4 bytes, is
  // dropped without being counted.
  if (size < 8 || size % 4)
    return;
  records_.insert(records_.end(), record, record + size);
  ++nRecords_;
}

void EmfRecorder::GrowBounds(const RECT &r) {
  // An inverted rectangle is ignored, but a zero-width one with right equal to left still counts.
  if (r.right < r.left || r.bottom < r.top)
    return;
  if (!hasBounds_) {
    bounds_ = r;
    hasBounds_ = true;
    return;
  }
  // The union of the two rectangles: {0,0,10,10} grown by {5,-2,20,8} gives {0,-2,20,10}.
  bounds_.left = std::min(bounds_.left, r.left);
  bounds_.top = std::min(bounds_.top, r.top);
  bounds_.right = std::max(bounds_.right, r.right);
  bounds_.bottom = std::max(bounds_.bottom, r.bottom);
}

DWORD EmfRecorder::FreeIndex() {
  // The scan skips slot 0, so freed slots are reused lowest first from 1 before the table grows by
  // one.
  for (size_t i = 1; i < used_.size(); ++i)
    if (!used_[i]) {
      used_[i] = true;
      return DWORD(i);
    }
  used_.push_back(true);
  return DWORD(used_.size() - 1);
}

DWORD EmfRecorder::ObjectIndex(HGDIOBJ object) {
  // Stock objects are referenced by the stock flag ORed with their stock number, and they get no
  // creation record or slot.
  int stock = StockIndexOf(object);
  if (stock >= 0)
    return ENHMETA_STOCK_OBJECT | DWORD(stock);
  auto it = indices_.find(object);
  if (it != indices_.end())
    return it->second;
  DWORD index = FreeIndex();
  // On failure the reserved slot is freed again and 0 is returned, leaving indices_ unchanged.
  if (!WriteCreation(object, index)) {
    used_[index] = false;
    return 0;
  }
  indices_[object] = index;
  return index;
}

DWORD EmfRecorder::RecordedIndex(HGDIOBJ object) const {
  const auto it = indices_.find(object);
  // Looks up without writing anything, so it gives 0 for stock objects and for objects not yet
  // recorded.
  return it == indices_.end() ? 0 : it->second;
}

// Only objects this recorder wrote get a DELETEOBJECT record. The slot returns to FreeIndex, and a
// later handle with the same value gets a fresh creation record.
void EmfRecorder::ObjectDeleted(HGDIOBJ object) {
  auto it = indices_.find(object);
  if (it == indices_.end())
    return;
  RecordBuilder b(EMR_DELETEOBJECT);
  b.Put32(it->second);
  Append(b);
  used_[it->second] = false;
  indices_.erase(it);
}

namespace {

void PutLogBrushOf(RecordBuilder &b, const GdiBrush &brush) {
  b.Put32(brush.style).Put32(brush.color).Put32(brush.hatch);
}

// A packed DIB (info header, table, bits) of a pattern bitmap.
void PutPackedDib(RecordBuilder &b, const GdiBitmap &bmp, DWORD offset) {
  // Any depth other than 1 is written at 24 bits, so a 32-bit source loses its fourth byte per
  // pixel.
  const int bpp = bmp.bitsPerPixel == 1 ? 1 : 24;
  const int stride = GdiBitmap::StrideFor(bmp.width, bpp);
  const DWORD tableBytes = bpp == 1 ? 8 : 0;
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = bmp.width;
  h.biHeight = bmp.height; // bottom-up
  h.biPlanes = 1;
  h.biBitCount = WORD(bpp);
  h.biSizeImage = DWORD(stride * bmp.height);
  (void)offset;
  b.Bytes(&h, 40);
  if (bpp == 1) {
    RGBQUAD c[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // Without two source colours the table defaults to black then white.
    if (bmp.colors.size() >= 2)
      c[0] = bmp.colors[0], c[1] = bmp.colors[1];
    b.Bytes(c, tableBytes);
  }
  std::vector<BYTE> row(size_t(stride), 0);
  // The positive height makes the DIB bottom-up, so rows are written last first, each zero-padded
  // to the stride.
  for (int y = bmp.height - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), 0);
    const BYTE *src = bmp.row(y);
    if (bpp == 1) {
      // Copies at most the shorter of the two strides.
      std::copy(src, src + std::min(stride, bmp.stride), row.begin());
    } else {
      for (int x = 0; x < bmp.width; ++x) {
        const int sp = bmp.bitsPerPixel == 32 ? 4 : 3;
        row[size_t(3 * x)] = src[sp * x];
        row[size_t(3 * x + 1)] = src[sp * x + 1];
        row[size_t(3 * x + 2)] = src[sp * x + 2];
      }
    }
    b.Bytes(row.data(), row.size());
  }
}

} // namespace

bool EmfRecorder::WriteCreation(HGDIOBJ object, DWORD index) {
  GdiObject *o = GdiLookup(object);
  if (!o)
    return false;
  switch (o->type()) {
  case OBJ_PEN: {
    auto *p = static_cast<GdiPen *>(o);
    RecordBuilder b(EMR_CREATEPEN);
    // The width goes in as the x of a point whose y is 0, followed by the colour.
    b.Put32(index).Put32(p->style).Put32(p->width).Put32(0).Put32(p->color);
    Append(b);
    return true;
  }
  case OBJ_EXTPEN: {
    auto *p = static_cast<GdiPen *>(o);
    RecordBuilder b(EMR_EXTCREATEPEN);
    const GdiBitmap *pattern = p->fill ? p->fill->pattern.get() : nullptr;
    if (!pattern) {
      b.Put32(index).Put32(0).Put32(0).Put32(0).Put32(0); // no DIB
      b.Put32(p->style).Put32(p->width).Put32(p->brush.lbStyle).Put32(p->brush.lbColor);
      b.Put32(p->brush.lbHatch).Put32(DWORD(p->userStyle.size()));
    } else {
      // The pattern travels as a DIB after the style entries: monochrome
      // patterns as BS_PATTERN (drawn in text and background colours),
      // others as BS_DIBPATTERNPT with RGB colours.
      const bool mono = pattern->bitsPerPixel == 1 && p->fill->monoPattern;
      // The DIB follows 52 bytes of prefix and fixed words plus the style entries. With two
      // entries offBmi is 60, and a 1-bit header and table take 48 bytes, so the bits start at
      // 108.
      const DWORD offBmi = 52 + 4 * DWORD(p->userStyle.size());
      const DWORD bmiBytes = 40 + (pattern->bitsPerPixel == 1 ? 8 : 0);
      const int bpp = pattern->bitsPerPixel == 1 ? 1 : 24;
      const DWORD bitsBytes = DWORD(GdiBitmap::StrideFor(pattern->width, bpp) * pattern->height);
      b.Put32(index).Put32(offBmi).Put32(bmiBytes).Put32(offBmi + bmiBytes).Put32(bitsBytes);
      b.Put32(p->style).Put32(p->width).Put32(mono ? BS_PATTERN : BS_DIBPATTERNPT);
      b.Put32(mono ? 0 : DIB_RGB_COLORS).Put32(0).Put32(DWORD(p->userStyle.size()));
    }
    for (DWORD s : p->userStyle)
      b.Put32(s);
    if (pattern)
      PutPackedDib(b, *pattern, 0);
    Append(b);
    return true;
  }
  case OBJ_BRUSH: {
    auto *br = static_cast<GdiBrush *>(o);
    if ((br->style == BS_PATTERN || br->style == BS_DIBPATTERN || br->style == BS_DIBPATTERNPT) &&
        br->pattern) {
      // Any 1-bit brush pattern becomes a monochrome brush. The pen case above also requires
      // monoPattern.
      const bool mono = br->pattern->bitsPerPixel == 1;
      RecordBuilder b(mono ? EMR_CREATEMONOBRUSH : EMR_CREATEDIBPATTERNBRUSHPT);
      const DWORD bmiBytes = 40 + (mono ? 8 : 0);
      // 32 is the 8-byte prefix plus the six words written below.
      const DWORD offBmi = 32, offBits = offBmi + bmiBytes;
      const int bpp = mono ? 1 : 24;
      const DWORD bitsBytes =
          DWORD(GdiBitmap::StrideFor(br->pattern->width, bpp) * br->pattern->height);
      b.Put32(index)
          .Put32(DIB_RGB_COLORS)
          .Put32(offBmi)
          .Put32(bmiBytes)
          .Put32(offBits)
          .Put32(bitsBytes);
      PutPackedDib(b, *br->pattern, offBmi);
      Append(b);
      return true;
    }
    RecordBuilder b(EMR_CREATEBRUSHINDIRECT);
    b.Put32(index);
    PutLogBrushOf(b, *br);
    Append(b);
    return true;
  }
  case OBJ_FONT: {
    auto *f = static_cast<GdiFont *>(o);
    RecordBuilder b(EMR_EXTCREATEFONTINDIRECTW);
    b.Put32(index).Bytes(&f->logFont, sizeof(LOGFONTW));
    Append(b);
    return true;
  }
  case OBJ_PAL: {
    auto *p = static_cast<GdiPalette *>(o);
    RecordBuilder b(EMR_CREATEPALETTE);
    // Version 0x300 with at most 256 four-byte entries; entries past 256 are dropped.
    WORD version = 0x300, count = WORD(std::min<size_t>(p->entries.size(), 256));
    b.Put32(index).Bytes(&version, 2).Bytes(&count, 2);
    if (count)
      b.Bytes(p->entries.data(), size_t(count) * 4);
    Append(b);
    return true;
  }
  default:
    return false;
  }
}

std::vector<BYTE> EmfRecorder::Finish() {
  // End of file: no palette.
  RecordBuilder eof(EMR_EOF);
  // No palette entries, their offset 16, and the final word repeating this record's 20-byte size.
  eof.Put32(0).Put32(16).Put32(20);
  Append(eof);

  // With nothing drawn the bounds are the empty rectangle {0,0,-1,-1}.
  RECT bounds = hasBounds_ ? bounds_ : RECT{0, 0, -1, -1};
  RECT frame = frame_;
  if (!hasFrame_) {
    // The bounds in .01 mm of the reference device.
    auto toX = [&](long v) {
      // For example, 1000 pixels over 250 mm maps x = 400 to 400 × 250 × 100 / 1000 = 10000. A
      // zero pixel count is treated as 1.
      return LONG(std::lround(v * refMillimeters_.cx * 100.0 / std::max(1L, long(refPixels_.cx))));
    };
    auto toY = [&](long v) {
      return LONG(std::lround(v * refMillimeters_.cy * 100.0 / std::max(1L, long(refPixels_.cy))));
    };
    frame = hasBounds_
                ? RECT{toX(bounds.left), toY(bounds.top), toX(bounds.right), toY(bounds.bottom)}
                : RECT{0, 0, 0, 0};
  }
  std::u16string desc = description_;
  // UTF-16 bytes rounded up to a multiple of 4: five characters make 10 bytes, padded to 12.
  const DWORD descBytes = DWORD((desc.size() * 2 + 3) / 4 * 4);
  const DWORD headerSize = 108 + descBytes;
  ENHMETAHEADER h{};
  h.iType = EMR_HEADER;
  h.nSize = headerSize;
  h.rclBounds = bounds;
  h.rclFrame = frame;
  h.dSignature = ENHMETA_SIGNATURE;
  h.nVersion = 0x10000;
  h.nBytes = DWORD(headerSize + records_.size());
  // The extra one counts the header, which is not in records_; the EOF record already is.
  h.nRecords = nRecords_ + 1;
  h.nHandles = WORD(std::min<size_t>(used_.size(), 0xFFFF));
  h.nDescription = DWORD(desc.size());
  h.offDescription = desc.empty() ? 0 : 108;
  h.nPalEntries = 0;
  h.szlDevice = refPixels_;
  h.szlMillimeters = refMillimeters_;
  h.szlMicrometers = SIZE{refMillimeters_.cx * 1000, refMillimeters_.cy * 1000};
  std::vector<BYTE> out(headerSize, 0);
  std::memcpy(out.data(), &h, sizeof h);
  if (!desc.empty())
    std::memcpy(out.data() + 108, desc.data(), desc.size() * 2);
  out.insert(out.end(), records_.begin(), records_.end());
  return out;
}

} // namespace ql
