#include "engine/conversion/TextCaptureRecords.h"

#include <algorithm>

#include <cstring>

#include "platform/base/ByteView.h"
#include "platform/base/WinNls.h"
#include "platform/gdi/WinGdiTypes.h"

namespace {

constexpr uint32_t ExtTextOutFixedSize = 76; // up to and including offDx
constexpr uint32_t SmallTextOutFixedSize = 36;

std::string CutAtNul(const uint8_t *p, size_t n) {
  const void *nul = std::memchr(p, 0, n);
  if (nul != nullptr)
    n = static_cast<size_t>(static_cast<const uint8_t *>(nul) - p);
  return std::string(reinterpret_cast<const char *>(p), n);
}

std::vector<uint16_t> ReadUnits(const uint8_t *p, size_t n) {
  std::vector<uint16_t> units(n);
  if (n != 0)
    std::memcpy(units.data(), p, n * 2);
  return units;
}

// The clip rectangle counts only when the options ask for clipping and for
// nothing else. The bits that say how the text is stored (glyph indices,
// 8-bit small text) do not change what is drawn where, so they are left
// out of the comparison: otherwise no glyph-index or small-text record
// would ever be clipped, and a clipped header would run over the page number.
bool ClipsToRectangle(uint32_t options, uint32_t encodingBits) {
  return (options & ~encodingBits) == ETO_CLIPPED;
}

} // namespace

bool TTextRecord::GlyphIndices() const {
  return Wide && (Options & ETO_GLYPH_INDEX) != 0;
}

std::string UnitsToAnsi(const std::vector<uint16_t> &units) {
  std::string text;
  text.reserve(units.size());
  for (uint16_t u : units) {
    int c = ql::UnicodeToCp1252(u);
    text += c < 0 ? '?' : static_cast<char>(c);
  }
  return text;
}

std::u32string UnitsToChars(const std::vector<uint16_t> &units) {
  std::u32string chars(units.size(), 0);
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t u = units[i];
    const bool pair = u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                      units[i + 1] < 0xE000;
    if (!pair) {
      chars[i] = u;
      continue;
    }
    chars[i] = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    ++i; // the second half stays 0
  }
  return chars;
}

bool DecodeExtTextOut(const uint8_t *rec, size_t size, bool wide, TTextRecord &out) {
  out = TTextRecord{};
  const ql::ByteView r(rec, size);
  if (r.size() < ExtTextOutFixedSize)
    return false;
  out.Wide = wide;
  out.Reference = {r.I32(36), r.I32(40)};
  const uint64_t nChars = r.U32(44);
  const uint64_t offString = r.U32(48);
  out.Options = r.U32(52);
  const uint64_t offDx = r.U32(72);
  if (nChars != 0 && !r.HasArray(offString, nChars, wide ? 2 : 1))
    return false;
  if (wide) {
    out.Units = ReadUnits(rec + offString, static_cast<size_t>(nChars));
    out.Text = UnitsToAnsi(out.Units);
    out.Chars = UnitsToChars(out.Units);
  } else if (nChars != 0) {
    out.Text = CutAtNul(rec + offString, static_cast<size_t>(nChars));
  }
  if (ClipsToRectangle(out.Options, wide ? ETO_GLYPH_INDEX : 0))
    out.Clip = {r.I32(56), r.I32(60), r.I32(64), r.I32(68)};
  if (offDx == 0 || nChars == 0)
    return true;
  // With ETO_PDY the advances come in (x, y) pairs; the x values are the
  // horizontal advances.
  const uint64_t perChar = (out.Options & ETO_PDY) ? 2 : 1;
  if (!r.HasArray(offDx, nChars, perChar * 4))
    return false;
  out.Dx.resize(static_cast<size_t>(nChars));
  for (uint64_t i = 0; i < nChars; ++i)
    out.Dx[static_cast<size_t>(i)] = r.I32(offDx + i * perChar * 4);
  if (perChar == 2) {
    out.Dy.resize(static_cast<size_t>(nChars));
    for (uint64_t i = 0; i < nChars; ++i)
      out.Dy[static_cast<size_t>(i)] = r.I32(offDx + i * 8 + 4);
    if (std::all_of(out.Dy.begin(), out.Dy.end(), [](int32_t v) { return v == 0; }))
      out.Dy.clear();
  }
  return true;
}

bool DecodeSmallTextOut(const uint8_t *rec, size_t size, TTextRecord &out) {
  out = TTextRecord{};
  const ql::ByteView r(rec, size);
  if (r.size() < SmallTextOutFixedSize)
    return false;
  out.Reference = {r.I32(8), r.I32(12)};
  const uint64_t cChars = r.U32(16);
  out.Options = r.U32(20);
  out.Wide = (out.Options & ETO_SMALL_CHARS) == 0;
  const uint64_t bytes = cChars * (out.Wide ? 2 : 1);
  const uint64_t padded = 4 * ((bytes + 3) / 4);
  const uint64_t header = SmallTextOutFixedSize + ((out.Options & ETO_NO_RECT) ? 0 : 16);
  if (padded > size || size - padded < header)
    return false;
  if ((out.Options & ETO_NO_RECT) == 0 &&
      ClipsToRectangle(out.Options, ETO_SMALL_CHARS | ETO_GLYPH_INDEX))
    out.Clip = {r.I32(36), r.I32(40), r.I32(44), r.I32(48)};
  const uint8_t *text = rec + (size - padded);
  if (out.Wide) {
    out.Units = ReadUnits(text, static_cast<size_t>(cChars));
    out.Text = UnitsToAnsi(out.Units);
    out.Chars = UnitsToChars(out.Units);
  } else {
    out.Text = CutAtNul(text, static_cast<size_t>(cChars));
  }
  return true;
}
