// Playing one metafile record on a DC: every field is read through a
// bounds-checked view of the record, then the matching GDI call is made.
#include "platform/base/ByteView.h"
#include "platform/base/ScopeExit.h"
#include "platform/base/WinNls.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiText.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/emf/EnhMetaFile.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// A region object of device rectangles, for the calls that take one.
HRGN NewRegion(const ql::RectSet &set) {
  // The region object gets a copy of the rectangles and becomes a registered handle; callers
  // delete it after the call that uses it.
  auto region = std::make_unique<GdiRegion>();
  region->rects = set.rects();
  return GdiRegister(std::move(region));
}

// Scratch buffers reused across records so that playing allocates only
// when a record is larger than any before it.
struct Scratch {
  std::vector<POINT> points;
  std::vector<DWORD> counts;
  std::vector<INT> ints;
  std::vector<WCHAR> text;
  std::vector<BYTE> types;
};
Scratch &Buffers() {
  // One set per thread, so players on different threads never share buffers; contents hold only
  // until the next record reuses them.
  static thread_local Scratch s;
  return s;
}

// Plays one record: r_ spans the record's nSize bytes, handles_ bounds indices into the caller's
// handle table, and handlers call the public GDI functions on dc_ so a recording DC records them
// in turn.
class Player {
public:
  Player(HDC dc, ql::DeviceContext &d, HANDLETABLE *table, UINT handles, ql::ByteView r)
      : dc_(dc), d_(d), table_(table), handles_(handles), r_(r) {}
  // Kept inside PlayEnhMetaFileRecord: the dispatch costs no call of its own.
  [[gnu::always_inline]] void Play(DWORD type);

private:
  // Indices with the stock bit name stock objects; others must lie from 1 to handles_ - 1, so
  // index 0, out-of-range indices or a missing table give null.
  HGDIOBJ Object(DWORD index) const {
    if (index & ENHMETA_STOCK_OBJECT)
      return GetStockObject(int(index & 0x7FFFFFFF));
    return table_ && index > 0 && index < handles_ ? table_->objectHandle[index] : nullptr;
  }
  void Store(DWORD index, HGDIOBJ object) {
    if (!object)
      return;
    // A created object with no valid slot is deleted at once so it does not leak; a reused slot's
    // previous object is deleted before replacement.
    if (!table_ || index == 0 || index >= handles_ || (index & ENHMETA_STOCK_OBJECT)) {
      DeleteObject(object);
      return;
    }
    if (table_->objectHandle[index])
      DeleteObject(table_->objectHandle[index]);
    table_->objectHandle[index] = object;
  }

  // A word read as a parameter of type T: integers as they are, floats
  // from their bits; a pointer parameter (a previous-value output) is null.
  template <class T> T Word(size_t at) const {
    if constexpr (std::is_pointer_v<T>)
      return nullptr;
    else if constexpr (std::is_floating_point_v<T>)
      return T(r_.F32(at));
    else if constexpr (std::is_signed_v<T>)
      return T(r_.I32(at));
    else
      return T(r_.U32(at));
  }
  template <class R, class... Args, size_t... I>
  void CallWithWords(R (*fn)(HDC, Args...), std::index_sequence<I...>) {
    fn(dc_, Word<Args>(8 + 4 * I)...);
  }
  template <class R, class... Args> void CallWithWords(R (*fn)(HDC, Args...)) {
    CallWithWords(fn, std::index_sequence_for<Args...>{});
  }

  // The handlers of the record table, each given the record's type.
  void Skip(DWORD) {}
  // Words<Fn> turns a GDI function's own signature into a handler, with no per-record code.
  template <auto Fn> void Words(DWORD) { CallWithWords(Fn); }
  void Poly(DWORD type);
  void PolyPoly(DWORD type);
  void PolyDrawRecord(DWORD type);
  void WorldTransform(DWORD type);
  void Select(DWORD);
  void Pen(DWORD);
  void Brush(DWORD);
  void Delete(DWORD);
  void MiterLimit(DWORD);
  void PaletteSelect(DWORD);
  void PaletteCreate(DWORD);
  void PaletteEntries(DWORD);
  void PaletteResize(DWORD);
  void RegionRecord(DWORD type);
  void ClipRegion(DWORD);
  void Bitmap(DWORD);
  void Font(DWORD);
  void TextOut(DWORD type);
  void SmallText(DWORD);
  void PolyText(DWORD type);
  void PatternBrush(DWORD type);
  void ExtPen(DWORD);
  void Gradient(DWORD);

  // The rectangle at offset at (all zero when it does not fit).
  RECT Rect(size_t at) const {
    RECT rect{};
    r_.Copy(at, rect);
    return rect;
  }
  // Sets the graphics mode a text record carries (when it is a valid one)
  // until the returned guard ends, which restores the DC's own.
  auto TextGraphicsMode(int mode) {
    const int previous = d_.state.graphicsMode;
    if (mode == GM_COMPATIBLE || mode == GM_ADVANCED)
      d_.state.graphicsMode = mode;
    return ql::ScopeExit([this, previous] { d_.state.graphicsMode = previous; });
  }

  bool Points32(size_t countAt, size_t pointsAt, size_t &count);
  bool Points16(size_t countAt, size_t pointsAt, size_t &count);
  bool RegionAt(size_t at, size_t bytes, ql::RectSet &out) const;
  void String(LONG x, LONG y, UINT options, const RECT *clip, DWORD offString, DWORD n,
              const INT *dx, bool wide);

  HDC dc_;
  ql::DeviceContext &d_;
  HANDLETABLE *table_;
  UINT handles_;
  const ql::ByteView r_;
};

bool Player::Points32(size_t countAt, size_t pointsAt, size_t &count) {
  count = r_.U32(countAt);
  // The count is used only once both its word and count 8-byte points are known to lie inside the
  // record.
  if (!r_.Has(countAt, 4) || !r_.HasArray(pointsAt, count, 8))
    return false;
  auto &pts = Buffers().points;
  pts.resize(count);
  // Skipped for zero points, when the buffer's data() may be null.
  if (count)
    std::memcpy(pts.data(), r_.data() + pointsAt, count * 8);
  return true;
}

bool Player::Points16(size_t countAt, size_t pointsAt, size_t &count) {
  count = r_.U32(countAt);
  if (!r_.Has(countAt, 4) || !r_.HasArray(pointsAt, count, 4))
    return false;
  auto &pts = Buffers().points;
  pts.resize(count);
  const BYTE *p = r_.data() + pointsAt;
  for (size_t i = 0; i < count; ++i) {
    SHORT xy[2];
    std::memcpy(xy, p + 4 * i, 4);
    // Each 16-bit coordinate is sign-extended into the 32-bit POINT.
    pts[i] = POINT{xy[0], xy[1]};
  }
  return true;
}

void Player::Poly(DWORD type) {
  // The 16-bit record types are numbered after their 32-bit forms, so one comparison selects the
  // point size.
  const bool small = type >= EMR_POLYBEZIER16;
  size_t n;
  if (!(small ? Points16(24, 28, n) : Points32(24, 28, n)))
    return;
  POINT *pts = Buffers().points.data();
  switch (type) {
  case EMR_POLYBEZIER:
  case EMR_POLYBEZIER16:
    PolyBezier(dc_, pts, DWORD(n));
    break;
  case EMR_POLYGON:
  case EMR_POLYGON16:
    Polygon(dc_, pts, int(n));
    break;
  case EMR_POLYLINE:
  case EMR_POLYLINE16:
    Polyline(dc_, pts, int(n));
    break;
  case EMR_POLYBEZIERTO:
  case EMR_POLYBEZIERTO16:
    PolyBezierTo(dc_, pts, DWORD(n));
    break;
  default:
    PolylineTo(dc_, pts, DWORD(n));
  }
}

void Player::PolyPoly(DWORD type) {
  const bool small = type >= EMR_POLYBEZIER16;
  DWORD polys = r_.U32(24), total = r_.U32(28);
  // Counts and points are each bounds-checked before anything is read; the points start right
  // after the polys 4-byte counts.
  if (!r_.HasArray(32, polys, 4))
    return;
  size_t pointsAt = 32 + size_t(polys) * 4;
  if (!r_.HasArray(pointsAt, total, small ? 4 : 8))
    return;
  auto &counts = Buffers().counts;
  counts.resize(polys);
  size_t sum = 0;
  for (DWORD i = 0; i < polys; ++i) {
    counts[i] = r_.U32(32 + 4 * i);
    sum += counts[i];
    // Counts summing past total would make the call read beyond the points, so the record is
    // dropped.
    if (sum > total)
      return;
  }
  // Points are read into the scratch vector after the counts are checked.
  auto &pts = Buffers().points;
  pts.resize(total);
  const BYTE *p = r_.data() + pointsAt;
  for (size_t i = 0; i < total; ++i) {
    if (small) {
      SHORT xy[2];
      std::memcpy(xy, p + 4 * i, 4);
      pts[i] = POINT{xy[0], xy[1]};
    } else {
      std::memcpy(&pts[i], p + 8 * i, 8);
    }
  }
  if (type == EMR_POLYPOLYLINE || type == EMR_POLYPOLYLINE16) {
    PolyPolyline(dc_, pts.data(), counts.data(), polys);
  } else {
    // PolyPolygon takes INT counts while PolyPolyline takes DWORDs, hence the converted copy.
    auto &ints = Buffers().ints;
    ints.assign(counts.begin(), counts.end());
    PolyPolygon(dc_, pts.data(), ints.data(), int(polys));
  }
}

void Player::PolyDrawRecord(DWORD type) {
  const bool small = type == EMR_POLYDRAW16;
  size_t n;
  if (!(small ? Points16(24, 28, n) : Points32(24, 28, n)))
    return;
  // The point types follow the n points, one byte each.
  size_t typesAt = 28 + n * (small ? 4 : 8);
  if (!r_.HasArray(typesAt, n, 1))
    return;
  auto &types = Buffers().types;
  types.assign(r_.data() + typesAt, r_.data() + typesAt + n);
  PolyDraw(dc_, Buffers().points.data(), types.data(), int(n));
}

// Region data (RGNDATA) in reference-device units, mapped by the base.
bool Player::RegionAt(size_t at, size_t bytes, ql::RectSet &out) const {
  if (bytes < 32 || !r_.Has(at, bytes))
    return false;
  DWORD headerSize = r_.U32(at), count = r_.U32(at + 8);
  // The RGNDATA header must fit, and count 16-byte rectangles must fit after it: 64 bytes with a
  // 32-byte header allow at most 2.
  if (headerSize < 32 || headerSize > bytes || count > (bytes - headerSize) / 16)
    return false;
  const ql::Affine &b = d_.play.base;
  std::vector<RECT> rects;
  rects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    RECT rc = Rect(at + headerSize + 16 * i);
    double x0, y0, x1, y1;
    b.Apply(rc.left, rc.top, x0, y0);
    b.Apply(rc.right, rc.bottom, x1, y1);
    // Sorting each pair of mapped corners keeps rectangles upright when the base transform flips
    // an axis.
    rects.push_back(RECT{ql::RoundPixel(std::min(x0, x1)), ql::RoundPixel(std::min(y0, y1)),
                         ql::RoundPixel(std::max(x0, x1)), ql::RoundPixel(std::max(y0, y1))});
  }
  out = ql::RectSet(std::move(rects));
  return true;
}

void Player::RegionRecord(DWORD type) {
  DWORD cb = r_.U32(24);
  // Region data follows the record's fixed fields: a brush index at 28 for fills and frames, plus
  // a stroke size at 32 and 36 for frames.
  size_t dataAt = type == EMR_FILLRGN ? 32 : type == EMR_FRAMERGN ? 40 : 28;
  ql::RectSet set;
  if (!RegionAt(dataAt, cb, set))
    return;
  HRGN h = NewRegion(set);
  switch (type) {
  case EMR_FILLRGN:
    FillRgn(dc_, h, Object(r_.U32(28)));
    break;
  case EMR_FRAMERGN:
    FrameRgn(dc_, h, Object(r_.U32(28)), int(r_.I32(32)), int(r_.I32(36)));
    break;
  case EMR_INVERTRGN:
    InvertRgn(dc_, h);
    break;
  default:
    PaintRgn(dc_, h);
  }
  // The temporary region is deleted after the single call that uses it.
  DeleteObject(h);
}

// Through the API, so that a recording DC records the clip as it changes
// (in its own device pixels, the played metafile's transform applied).
void Player::ClipRegion(DWORD) {
  DWORD cb = r_.U32(8);
  int mode = int(r_.U32(12));
  // Modes outside RGN_AND to RGN_COPY drop the record.
  if (mode < RGN_AND || mode > RGN_COPY)
    return;
  // RGN_COPY without region data resets the clip to the whole DC.
  if (mode == RGN_COPY && cb < 32) {
    ExtSelectClipRgn(dc_, nullptr, RGN_COPY);
    return;
  }
  ql::RectSet set;
  if (!RegionAt(16, cb, set))
    return;
  HRGN h = NewRegion(set);
  ExtSelectClipRgn(dc_, h, mode);
  DeleteObject(h);
}

// The n characters at offString (16-bit when wide), checked to fit.
inline void Player::String(LONG x, LONG y, UINT options, const RECT *clip, DWORD offString, DWORD n,
                           const INT *dx, bool wide) {
  // Wide text is copied out so ExtTextOutW gets aligned WCHARs; narrow bytes are passed in place.
  if (wide) {
    auto &text = Buffers().text;
    text.resize(n);
    if (n)
      std::memcpy(text.data(), r_.data() + offString, size_t(n) * 2);
    ExtTextOutW(dc_, x, y, options, clip, text.data(), n, dx);
  } else {
    ExtTextOutA(dc_, x, y, options, clip, reinterpret_cast<const char *>(r_.data() + offString), n,
                dx);
  }
}

// EMRTEXT at offset at: reference, count, string offset, options, rect, dx offset.
void Player::TextOut(DWORD type) {
  const bool wide = type == EMR_EXTTEXTOUTW;
  int graphicsMode = int(r_.U32(24));
  LONG x = r_.I32(36), y = r_.I32(40);
  DWORD n = r_.U32(44), offString = r_.U32(48), options = r_.U32(52), offDx = r_.U32(72);
  RECT rect = Rect(56);
  if (!r_.HasArray(offString, n, wide ? 2 : 1))
    return;
  // ETO_PDY doubles the spacing array, an x and a y advance per character, so 5 characters need 10
  // INTs.
  const size_t dxCount = size_t(n) * ((options & ETO_PDY) ? 2 : 1);
  const INT *dx = nullptr;
  auto &ints = Buffers().ints;
  // Spacing is used only when offDx is set, there are characters, and the whole array fits.
  if (offDx && n && r_.HasArray(offDx, dxCount, 4)) {
    ints.resize(dxCount);
    std::memcpy(ints.data(), r_.data() + offDx, dxCount * 4);
    dx = ints.data();
  } else {
    // Without readable spacing, ETO_PDY is cleared so the call does not expect pairs.
    options &= ~UINT(ETO_PDY);
  }
  // The rectangle is passed only when the options say it opaques or clips.
  const RECT *clip = (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &rect : nullptr;
  const auto restore = TextGraphicsMode(graphicsMode);
  String(x, y, options, clip, offString, n, dx, wide);
}

void Player::SmallText(DWORD) {
  LONG x = r_.I32(8), y = r_.I32(12);
  DWORD n = r_.U32(16), options = r_.U32(20);
  int graphicsMode = int(r_.U32(24));
  size_t at = 36;
  RECT rect{};
  // With ETO_NO_RECT the clip rectangle is absent and the characters start right at offset 36.
  if (!(options & ETO_NO_RECT)) {
    if (!r_.Has(at, 16))
      return;
    rect = Rect(at);
    at += 16;
  }
  const bool narrow = (options & ETO_SMALL_CHARS) != 0;
  if (!r_.HasArray(at, n, narrow ? 1 : 2))
    return;
  const RECT *clip =
      !(options & ETO_NO_RECT) && (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &rect : nullptr;
  // Flags that describe the record's layout are removed before the call.
  UINT pass = options & ~UINT(ETO_NO_RECT | ETO_SMALL_CHARS | ETO_PDY);
  const auto restore = TextGraphicsMode(graphicsMode);
  auto &text = Buffers().text;
  text.resize(n);
  for (DWORD i = 0; i < n; ++i) {
    if (narrow) {
      // One-byte characters are glyph indices when ETO_GLYPH_INDEX is set, else Windows-1252 bytes
      // mapped to Unicode.
      text[i] = (options & ETO_GLYPH_INDEX) ? WCHAR(r_.data()[at + i])
                                            : WCHAR(ql::Cp1252ToUnicode(r_.data()[at + i]));
    } else {
      std::memcpy(&text[i], r_.data() + at + 2 * i, 2);
    }
  }
  ExtTextOutW(dc_, x, y, pass, clip, text.data(), n, nullptr);
}

void Player::PolyText(DWORD type) {
  const bool wide = type == EMR_POLYTEXTOUTW;
  DWORD strings = r_.U32(36);
  // Each EMRTEXT entry is 40 bytes from offset 40; string and spacing offsets count from the
  // record's start.
  if (!r_.HasArray(40, strings, 40))
    return;
  const auto restore = TextGraphicsMode(int(r_.U32(24)));
  for (DWORD s = 0; s < strings; ++s) {
    size_t e = 40 + size_t(s) * 40;
    LONG x = r_.I32(e), y = r_.I32(e + 4);
    DWORD n = r_.U32(e + 8), offString = r_.U32(e + 12), options = r_.U32(e + 16);
    RECT rect = Rect(e + 20);
    DWORD offDx = r_.U32(e + 36);
    // An entry whose string does not fit is skipped; the rest still play.
    if (!r_.HasArray(offString, n, wide ? 2 : 1))
      continue;
    auto &ints = Buffers().ints;
    const INT *dx = nullptr;
    // Spacing is optional per entry: a missing or unreadable array leaves default advances.
    if (offDx && n && r_.HasArray(offDx, n, 4)) {
      ints.resize(n);
      std::memcpy(ints.data(), r_.data() + offDx, size_t(n) * 4);
      dx = ints.data();
    }
    // Only single advances are read here, so ETO_PDY is always cleared.
    options &= ~UINT(ETO_PDY);
    const RECT *clip = (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &rect : nullptr;
    String(x, y, options, clip, offString, n, dx, wide);
  }
}

void Player::PatternBrush(DWORD type) {
  const bool mono = type == EMR_CREATEMONOBRUSH;
  DWORD index = r_.U32(8), usage = r_.U32(12), offBmi = r_.U32(16), cbBmi = r_.U32(20),
        offBits = r_.U32(24), cbBits = r_.U32(28);
  // A header shorter than 12 bytes or either block outside the record drops the brush, leaving its
  // slot unchanged.
  if (!r_.Has(offBmi, cbBmi) || !r_.Has(offBits, cbBits) || cbBmi < 12)
    return;
  Store(index, ql::BrushFromDib(r_.data() + offBmi, cbBmi, r_.data() + offBits, cbBits, usage,
                                ql::SelectedPalette(d_), mono));
}

void Player::ExtPen(DWORD) {
  DWORD index = r_.U32(8);
  DWORD offBmi = r_.U32(12), cbBmi = r_.U32(16), offBits = r_.U32(20), cbBits = r_.U32(24);
  DWORD style = r_.U32(28), width = r_.U32(32);
  LOGBRUSH lb{r_.U32(36), r_.U32(40), ULONG_PTR(r_.U32(44))};
  DWORD entries = r_.U32(48);
  std::vector<DWORD> styles;
  if ((style & PS_STYLE_MASK) == PS_USERSTYLE) {
    // More than 16 entries or entries past the record count as none, which below turns the pen
    // solid.
    if (entries > 16 || !r_.HasArray(52, entries, 4))
      entries = 0;
    for (DWORD i = 0; i < entries; ++i)
      styles.push_back(r_.U32(52 + 4 * i));
  }
  // Geometric pens stroke with their brush: a hatch, or the pattern DIB
  // the record carries (BS_PATTERN: a monochrome pattern drawn in text
  // and background colours; the DIB styles: lbColor is the colour usage).
  std::shared_ptr<GdiBrush> fill;
  const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  const bool patterned = lb.lbStyle == BS_PATTERN || lb.lbStyle == BS_DIBPATTERN ||
                         lb.lbStyle == BS_DIBPATTERNPT || lb.lbStyle == BS_PATTERN8X8 ||
                         lb.lbStyle == BS_DIBPATTERN8X8;
  if (geometric && lb.lbStyle == BS_HATCHED) {
    fill = ql::MakeBrush(lb);
  } else if (geometric && patterned && cbBmi >= 12 && offBmi >= 52 && r_.Has(offBmi, cbBmi) &&
             r_.Has(offBits, cbBits)) {
    const bool mono = lb.lbStyle == BS_PATTERN || lb.lbStyle == BS_PATTERN8X8;
    // Monochrome patterns are read as RGB colours; the DIB styles take DIB_RGB_COLORS or
    // DIB_PAL_COLORS from lbColor's low bit.
    fill = ql::MakeDibBrush(r_.data() + offBmi, cbBmi, r_.data() + offBits, cbBits,
                            mono ? DIB_RGB_COLORS : UINT(lb.lbColor & 1), ql::SelectedPalette(d_),
                            mono);
  }
  if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED && !fill)
    lb.lbStyle = BS_SOLID; // a pattern pen without a readable pattern draws in its colour
  // lbHatch is zeroed, since the pattern now travels in fill.
  if (fill && patterned)
    lb.lbHatch = 0;
  // A null brush makes the whole pen null, whatever its line style.
  if (lb.lbStyle == BS_NULL)
    style = (style & ~DWORD(PS_STYLE_MASK)) | PS_NULL;
  if ((style & PS_STYLE_MASK) == PS_USERSTYLE && styles.empty())
    style &= ~DWORD(PS_STYLE_MASK);
  Store(index, ql::NewExtPen(style, width, lb, std::move(fill), std::move(styles)));
}

void Player::PaletteSelect(DWORD) {
  SelectPalette(dc_, Object(r_.U32(8)), FALSE);
}

void Player::PaletteCreate(DWORD) {
  DWORD index = r_.U32(8);
  // palNumEntries is the WORD at 14; the LOGPALETTE is copied from 12, version word included, into
  // an aligned buffer.
  const WORD count = r_.U16(14);
  if (count == 0 || count > 1024 || !r_.HasArray(16, count, 4))
    return;
  std::vector<BYTE> lp(4 + size_t(count) * 4);
  std::memcpy(lp.data(), r_.data() + 12, lp.size());
  Store(index, CreatePalette(reinterpret_cast<const LOGPALETTE *>(lp.data())));
}

void Player::PaletteEntries(DWORD) {
  DWORD start = r_.U32(12), count = r_.U32(16);
  if (count > 1024 || !r_.HasArray(20, count, 4))
    return;
  std::vector<PALETTEENTRY> entries(count);
  if (count)
    std::memcpy(entries.data(), r_.data() + 20, size_t(count) * 4);
  SetPaletteEntries(Object(r_.U32(8)), start, count, entries.data());
}

void Player::PaletteResize(DWORD) {
  if (r_.U32(12) <= 1024)
    ResizePalette(Object(r_.U32(8)), r_.U32(12));
}

void Player::Gradient(DWORD) {
  DWORD vertices = r_.U32(24), meshes = r_.U32(28), mode = r_.U32(32);
  // Only modes up to GRADIENT_FILL_TRIANGLE are played; the vertices are 16-byte TRIVERTEX entries
  // from offset 36.
  if (mode > GRADIENT_FILL_TRIANGLE || !r_.HasArray(36, vertices, 16))
    return;
  size_t meshAt = 36 + size_t(vertices) * 16;
  // Triangles hold three vertex indices, rectangles two, each a 4-byte ULONG.
  size_t meshSize = mode == GRADIENT_FILL_TRIANGLE ? 12 : 8;
  if (!r_.HasArray(meshAt, meshes, meshSize))
    return;
  std::vector<TRIVERTEX> v(vertices);
  if (vertices)
    std::memcpy(v.data(), r_.data() + 36, size_t(vertices) * 16);
  // Four extra zeroed bytes give a non-empty buffer even when meshes is 0.
  std::vector<BYTE> mesh(size_t(meshes) * meshSize + 4);
  if (meshes)
    std::memcpy(mesh.data(), r_.data() + meshAt, size_t(meshes) * meshSize);
  GradientFill(dc_, v.data(), vertices, mesh.data(), meshes, mode);
}

void Player::WorldTransform(DWORD type) {
  XFORM x{r_.F32(8), r_.F32(12), r_.F32(16), r_.F32(20), r_.F32(24), r_.F32(28)};
  // The modify record also carries its mode word at 32.
  if (type == EMR_SETWORLDTRANSFORM)
    SetWorldTransform(dc_, &x);
  else
    ModifyWorldTransform(dc_, &x, r_.U32(32));
}

void Player::Select(DWORD) {
  // An unknown or empty index selects nothing, leaving the DC's object in place.
  if (HGDIOBJ h = Object(r_.U32(8)))
    SelectObject(dc_, h);
}

void Player::Pen(DWORD) {
  // CreatePen gets the style, the x of the LOGPEN width at 16 and the colour at 24; the width's y
  // is not used.
  Store(r_.U32(8), CreatePen(int(r_.U32(12)), int(r_.I32(16)), r_.U32(24)));
}

void Player::Brush(DWORD) {
  LOGBRUSH lb{r_.U32(12), r_.U32(16), ULONG_PTR(r_.U32(20))};
  // The record carries no pattern, so other styles draw as solid brushes.
  if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED)
    lb.lbStyle = BS_SOLID;
  Store(r_.U32(8), CreateBrushIndirect(&lb));
}

void Player::Delete(DWORD) {
  DWORD index = r_.U32(8);
  // The slot is cleared so later Object and Store calls see it empty; stock and out-of-range
  // indices are ignored.
  if (table_ && index > 0 && index < handles_ && table_->objectHandle[index]) {
    DeleteObject(table_->objectHandle[index]);
    table_->objectHandle[index] = nullptr;
  }
}

void Player::MiterLimit(DWORD) {
  float f = r_.F32(8);
  // Written as a float by some producers and as an integer by others.
  if (!(f >= 1.0f && f < 1e6f))
    f = float(r_.U32(8));
  SetMiterLimit(dc_, f, nullptr);
}

void Player::Font(DWORD) {
  LOGFONTW lf{};
  r_.Copy(12, lf);
  // The face name is forced to end within its array.
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  Store(r_.U32(8), CreateFontIndirectW(&lf));
}

void Player::Bitmap(DWORD) {
  // Bitmap records are parsed by PlayBitmapRecord from the whole record, type word included.
  ql::PlayBitmapRecord(dc_, r_.data(), DWORD(r_.size()));
}

// One case per row of the record table: a record shorter than its type's
// minimum is skipped, as are header, EOF, comments, colour management,
// OpenGL, escapes and unknown types.
inline void Player::Play(DWORD type) {
  switch (type) {
#define QL_PLAY_RECORD(name, number, minimumSize, handler)                                         \
  case EMR_##name:                                                                                 \
    if (r_.size() >= (minimumSize))                                                                \
      handler(EMR_##name);                                                                         \
    return;
    QL_EMF_RECORD_TYPES(QL_PLAY_RECORD)
#undef QL_PLAY_RECORD
  default:
    return;
  }
}

} // namespace

BOOL PlayEnhMetaFileRecord(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record,
                           UINT handleCount) {
  ql::DeviceContext *d = ql::DcOf(dc);
  if (!d || !record)
    return FALSE;
  // nSize must cover the type and size words and be a multiple of 4; the view then covers nSize
  // bytes from the record.
  DWORD size = record->nSize;
  if (size < 8 || size % 4)
    return FALSE;
  // TRUE is returned even when the record was skipped or its call failed.
  Player(dc, *d, table, handleCount, ql::ByteView(record, size)).Play(record->iType);
  return TRUE;
}
