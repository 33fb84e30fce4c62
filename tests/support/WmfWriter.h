#pragma once
// Writes Windows metafiles of the 16-bit format record by record, for tests
// of the metafile reader: parameters are given as 16-bit words in the order
// the records store them, and Bytes() adds the header and the end record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace wmf {

enum : uint16_t {
  SaveDc = 0x001E,
  RealizePalette = 0x0035,
  SetBkMode = 0x0102,
  SetMapMode = 0x0103,
  SetPolyFillMode = 0x0106,
  RestoreDc = 0x0127,
  InvertRegion = 0x012A,
  PaintRegion = 0x012B,
  SelectClipRegion = 0x012C,
  SelectObject = 0x012D,
  SetTextAlign = 0x012E,
  DibCreatePatternBrush = 0x0142,
  CreatePatternBrush = 0x01F9,
  DeleteObject = 0x01F0,
  SetBkColor = 0x0201,
  SetTextColor = 0x0209,
  SetWindowOrg = 0x020B,
  SetWindowExt = 0x020C,
  SetViewportOrg = 0x020D,
  SetViewportExt = 0x020E,
  LineTo = 0x0213,
  MoveTo = 0x0214,
  FillRegion = 0x0228,
  SelectPalette = 0x0234,
  CreatePenIndirect = 0x02FA,
  CreateFontIndirect = 0x02FB,
  CreateBrushIndirect = 0x02FC,
  Polygon = 0x0324,
  Polyline = 0x0325,
  ExcludeClipRect = 0x0415,
  IntersectClipRect = 0x0416,
  Ellipse = 0x0418,
  Rectangle = 0x041B,
  SetPixel = 0x041F,
  FrameRegion = 0x0429,
  TextOut = 0x0521,
  PolyPolygon = 0x0538,
  RoundRect = 0x061C,
  PatBlt = 0x061D,
  Escape = 0x0626,
  CreateRegion = 0x06FF,
  Arc = 0x0817,
  Pie = 0x081A,
  Chord = 0x0830,
  DibBitBlt = 0x0940,
  ExtTextOut = 0x0A32,
  DibStretchBlt = 0x0B41,
  SetDibToDev = 0x0D33,
  StretchDib = 0x0F43,
  CreatePalette = 0x00F7,
};

inline void PutWord(std::vector<uint8_t> &b, int v) {
  const auto w = static_cast<uint16_t>(v);
  b.push_back(uint8_t(w & 0xFF));
  b.push_back(uint8_t(w >> 8));
}
inline void PutDword(std::vector<uint8_t> &b, uint32_t v) {
  PutWord(b, int(v & 0xFFFF));
  PutWord(b, int(v >> 16));
}
inline void PutBytes(std::vector<uint8_t> &b, const std::vector<uint8_t> &more) {
  b.insert(b.end(), more.begin(), more.end());
}
// A string padded to a whole number of words.
inline void PutString(std::vector<uint8_t> &b, const std::string &s) {
  b.insert(b.end(), s.begin(), s.end());
  if (s.size() % 2)
    b.push_back(0);
}

// A packed DIB: BITMAPINFOHEADER and 24-bit rows, given top row first as
// 0xRRGGBB values; stored bottom-up unless topDown.
inline std::vector<uint8_t> Dib24(int width, const std::vector<std::vector<uint32_t>> &rows,
                                  bool topDown = false) {
  const int height = int(rows.size());
  std::vector<uint8_t> b;
  PutDword(b, 40);
  PutDword(b, uint32_t(width));
  PutDword(b, uint32_t(topDown ? -height : height));
  PutWord(b, 1);
  PutWord(b, 24);
  for (int i = 0; i < 6; ++i)
    PutDword(b, 0);
  const int stride = (width * 3 + 3) / 4 * 4;
  for (int r = 0; r < height; ++r) {
    const auto &row = rows[size_t(topDown ? r : height - 1 - r)];
    for (int x = 0; x < width; ++x) {
      const uint32_t c = row[size_t(x)];
      b.push_back(uint8_t(c & 0xFF));
      b.push_back(uint8_t((c >> 8) & 0xFF));
      b.push_back(uint8_t(c >> 16));
    }
    for (int pad = width * 3; pad < stride; ++pad)
      b.push_back(0);
  }
  return b;
}

class Writer {
public:
  // A record of 16-bit parameter words.
  Writer &Add(uint16_t function, std::initializer_list<int> words) {
    std::vector<uint8_t> p;
    for (int w : words)
      PutWord(p, w);
    return Raw(function, p);
  }
  // A record whose parameters are the given bytes (padded to a word).
  Writer &Raw(uint16_t function, std::vector<uint8_t> params) {
    if (params.size() % 2)
      params.push_back(0);
    const uint32_t words = uint32_t(3 + params.size() / 2);
    maxRecord_ = std::max(maxRecord_, words);
    PutDword(records_, words);
    PutWord(records_, function);
    PutBytes(records_, params);
    return *this;
  }
  // The records of another writer, after these.
  Writer &Append(const Writer &more) {
    PutBytes(records_, more.records_);
    maxRecord_ = std::max(maxRecord_, more.maxRecord_);
    return *this;
  }
  // Bytes with a record size word of the caller's choosing (for damage).
  Writer &RawSized(uint32_t words, uint16_t function, const std::vector<uint8_t> &params) {
    PutDword(records_, words);
    PutWord(records_, function);
    PutBytes(records_, params);
    return *this;
  }

  Writer &Window(int x, int y, int cx, int cy) {
    Add(SetWindowOrg, {y, x});
    return Add(SetWindowExt, {cy, cx});
  }
  Writer &Pen(int style, int width, uint32_t color) {
    return Add(CreatePenIndirect, {style, width, 0, int(color & 0xFFFF), int(color >> 16)});
  }
  Writer &Brush(int style, uint32_t color, int hatch = 0) {
    return Add(CreateBrushIndirect, {style, int(color & 0xFFFF), int(color >> 16), hatch});
  }
  Writer &Font(int height, const std::string &face, int weight = 400) {
    std::vector<uint8_t> p;
    for (int w : {height, 0, 0, 0, weight})
      PutWord(p, w);
    for (int i = 0; i < 8; ++i)
      p.push_back(0);
    std::string name = face;
    name.resize(32, '\0');
    p.insert(p.end(), name.begin(), name.end());
    return Raw(CreateFontIndirect, p);
  }
  Writer &Select(int slot) { return Add(SelectObject, {slot}); }
  Writer &Rect(int l, int t, int r, int b) { return Add(Rectangle, {b, r, t, l}); }
  Writer &Text(int x, int y, const std::string &s) {
    std::vector<uint8_t> p;
    PutWord(p, int(s.size()));
    PutString(p, s);
    PutWord(p, y);
    PutWord(p, x);
    return Raw(TextOut, p);
  }
  Writer &ExtText(int x, int y, int options, const int *rect, const std::string &s,
                  const std::vector<int> &dx = {}) {
    std::vector<uint8_t> p;
    for (int w : {y, x, int(s.size()), options})
      PutWord(p, w);
    if (rect)
      for (int i = 0; i < 4; ++i)
        PutWord(p, rect[i]);
    PutString(p, s);
    for (int d : dx)
      PutWord(p, d);
    return Raw(ExtTextOut, p);
  }
  // A region of one rectangle per scan.
  Writer &Region(const std::vector<std::vector<int>> &rects) {
    std::vector<uint8_t> scans;
    int l = 0x7FFF, t = 0x7FFF, r = -0x7FFF, b = -0x7FFF;
    for (const auto &rc : rects) {
      for (int w : {2, rc[1], rc[3], rc[0], rc[2], 2})
        PutWord(scans, w);
      l = std::min(l, rc[0]);
      t = std::min(t, rc[1]);
      r = std::max(r, rc[2]);
      b = std::max(b, rc[3]);
    }
    std::vector<uint8_t> p;
    for (int w : {0, 6, 0, 0, int(22 + scans.size()), int(rects.size()), 0, l, t, r, b})
      PutWord(p, w);
    PutBytes(p, scans);
    return Raw(CreateRegion, p);
  }

  // The metafile: header (memory type, version 3), records, end record.
  std::vector<uint8_t> Bytes(int objects) const {
    std::vector<uint8_t> b;
    const uint32_t words = uint32_t(9 + records_.size() / 2 + 3);
    for (int w : {1, 9, 0x0300})
      PutWord(b, w);
    PutDword(b, words);
    PutWord(b, objects);
    PutDword(b, maxRecord_);
    PutWord(b, 0);
    PutBytes(b, records_);
    PutDword(b, 3);
    PutWord(b, 0);
    return b;
  }

private:
  std::vector<uint8_t> records_;
  uint32_t maxRecord_ = 3;
};

// The placeable header before a metafile: key, bounding box, units per
// inch and the checksum of its first ten words.
inline std::vector<uint8_t> Placeable(const std::vector<uint8_t> &metafile, int left, int top,
                                      int right, int bottom, int inch, bool goodChecksum = true) {
  std::vector<uint8_t> b;
  PutDword(b, 0x9AC6CDD7u);
  for (int w : {0, left, top, right, bottom, inch})
    PutWord(b, w);
  PutDword(b, 0);
  uint16_t sum = 0;
  for (size_t i = 0; i < b.size(); i += 2)
    sum ^= uint16_t(b[i] | b[i + 1] << 8);
  PutWord(b, goodChecksum ? sum : sum ^ 1);
  PutBytes(b, metafile);
  return b;
}

} // namespace wmf
