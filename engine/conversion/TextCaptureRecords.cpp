#include "engine/conversion/TextCaptureRecords.h"

#include <cstring>

#include "platform/base/WinNls.h"
#include "platform/gdi/WinGdiTypes.h"

namespace {

constexpr uint32_t ExtTextOutFixedSize = 76; // up to and including offDx
constexpr uint32_t SmallTextOutFixedSize = 36;

int32_t ReadInt(const uint8_t *p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint32_t ReadUInt(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool Fits(uint64_t offset, uint64_t bytes, size_t size) {
  return offset <= size && bytes <= size - offset;
}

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
  if (rec == nullptr || size < ExtTextOutFixedSize)
    return false;
  out.Wide = wide;
  out.Reference = {ReadInt(rec + 36), ReadInt(rec + 40)};
  const uint64_t nChars = ReadUInt(rec + 44);
  const uint64_t offString = ReadUInt(rec + 48);
  out.Options = ReadUInt(rec + 52);
  const uint64_t offDx = ReadUInt(rec + 72);
  const uint64_t charBytes = nChars * (wide ? 2 : 1);
  if (nChars != 0 && !Fits(offString, charBytes, size))
    return false;
  if (wide) {
    out.Units = ReadUnits(rec + offString, static_cast<size_t>(nChars));
    out.Text = UnitsToAnsi(out.Units);
    out.Chars = UnitsToChars(out.Units);
  } else if (nChars != 0) {
    out.Text = CutAtNul(rec + offString, static_cast<size_t>(nChars));
  }
  if (ClipsToRectangle(out.Options, wide ? ETO_GLYPH_INDEX : 0))
    out.Clip = {ReadInt(rec + 56), ReadInt(rec + 60), ReadInt(rec + 64), ReadInt(rec + 68)};
  if (offDx == 0 || nChars == 0)
    return true;
  // With ETO_PDY the advances come in (x, y) pairs; the x values are the
  // horizontal advances.
  const uint64_t perChar = (out.Options & ETO_PDY) ? 2 : 1;
  if (!Fits(offDx, nChars * perChar * 4, size))
    return false;
  out.Dx.resize(static_cast<size_t>(nChars));
  for (uint64_t i = 0; i < nChars; ++i)
    out.Dx[static_cast<size_t>(i)] = ReadInt(rec + offDx + i * perChar * 4);
  return true;
}

bool DecodeSmallTextOut(const uint8_t *rec, size_t size, TTextRecord &out) {
  out = TTextRecord{};
  if (rec == nullptr || size < SmallTextOutFixedSize)
    return false;
  out.Reference = {ReadInt(rec + 8), ReadInt(rec + 12)};
  const uint64_t cChars = ReadUInt(rec + 16);
  out.Options = ReadUInt(rec + 20);
  out.Wide = (out.Options & ETO_SMALL_CHARS) == 0;
  const uint64_t bytes = cChars * (out.Wide ? 2 : 1);
  const uint64_t padded = 4 * ((bytes + 3) / 4);
  const uint64_t header = SmallTextOutFixedSize + ((out.Options & ETO_NO_RECT) ? 0 : 16);
  if (padded > size || size - padded < header)
    return false;
  if ((out.Options & ETO_NO_RECT) == 0 &&
      ClipsToRectangle(out.Options, ETO_SMALL_CHARS | ETO_GLYPH_INDEX))
    out.Clip = {ReadInt(rec + 36), ReadInt(rec + 40), ReadInt(rec + 44), ReadInt(rec + 48)};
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
