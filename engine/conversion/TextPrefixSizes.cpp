/*
 * Measures every prefix of one text in a single pass. It makes one extent call by glyph index for
 * the prefixes the record's glyphs cover, and one by character for the rest. When the record gives
 * advances, their running sums replace the measured widths. A kerning test per prefix, made on the
 * measure bitmap's canvas, is then stored for Measure to return.
 */
#include "engine/conversion/TextPrefixSizes.h"

#include <array>

#include "engine/conversion/PageRendererContext.h"
#include "engine/conversion/PageRendererGdi.h"
#include "engine/conversion/TextCapture.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Canvas.h"

namespace {

// Extents of every prefix of count units by measure (a GetTextExtentExPoint
// call): entry i is the width of the first i + 1. A failed measurement gives
// zeros, as a failed single one does.
template <class Measure>
std::vector<int> PrefixExtents(size_t count, LONG &height, Measure measure) {
  // One call fills entry i with the extent of the first i + 1 units. A count of 0 makes no call.
  std::vector<int> out(count, 0);
  SIZE size{};
  if (count == 0 || !measure(static_cast<int>(count), out.data(), &size)) {
    out.assign(count, 0);
    size = SIZE{};
  }
  height = size.cy;
  return out;
}

std::vector<int> CharPrefixExtents(HDC dc, const std::string &text, LONG &height) {
  return PrefixExtents(text.size(), height, [&](int n, int *dx, SIZE *size) {
    return GetTextExtentExPointA(dc, text.data(), n, 0, nullptr, dx, size);
  });
}

} // namespace

TTextPrefixSizes::TTextPrefixSizes(HDC dc, const std::string &text, TEnumData &c,
                                   const std::vector<int32_t> &dx) {
  const size_t length = text.size();
  // Prefixes no longer than the record's glyphs are measured by the glyphs.
  const size_t byGlyphs = c.Pass.CurGlyphs.empty() ? 0 : std::min(length, c.Pass.CurGlyphs.size());
  LONG glyphHeight = 0, charHeight = 0;
  // A copy, since GetTextExtentExPointI takes a non-const glyph pointer.
  std::vector<uint16_t> glyphs = c.Pass.CurGlyphs;
  const std::vector<int> glyphWidths =
      PrefixExtents(byGlyphs, glyphHeight, [&](int n, int *widths, SIZE *size) {
        return GetTextExtentExPointI(dc, glyphs.data(), n, 0, nullptr, widths, size);
      });
  const std::vector<int> charWidths =
      byGlyphs < length ? CharPrefixExtents(dc, text, charHeight) : std::vector<int>();
  FWidths.resize(length);
  FFits.assign(length, true);
  for (size_t i = 0; i < length; ++i)
    FWidths[i] = i < byGlyphs ? glyphWidths[i] : charWidths[i];
  FHeight = byGlyphs > 0 ? glyphHeight : charHeight;
  FHeightOfChars = charHeight;
  FGlyphCount = byGlyphs;
  if (dx.empty())
    return;
  // Sums stop growing past the advances given: dx {5, 6, 7} on "abcd" gives 5, 11, 18, 18. When
  // the text begins with a blank, the first prefix keeps its measured width.
  std::vector<int64_t> sums(length);
  int64_t sum = 0;
  for (size_t i = 0; i < length; ++i) {
    if (i < dx.size())
      sum += dx[i];
    sums[i] = sum;
    if (i > 0 || text[0] != ' ')
      FWidths[i] = static_cast<LONG>(sum);
  }
  if (c.Options.JoinText || !c.Options.TurnTextToImages2 || c.MeasureBitmap == nullptr)
    return;
  TCanvas *canvas = c.MeasureBitmap->Canvas();
  LONG unused = 0;
  const std::vector<int> canvasWidths = CharPrefixExtents(canvas->Handle(), text, unused);
  std::array<int, 256> charWidth{};
  std::array<bool, 256> known{};
  // Each prefix is compared with its canvas width minus the width of its last character. Character
  // widths are cached per byte value. Prefixes whose sum is not positive keep their fit.
  for (size_t i = 0; i < length; ++i) {
    if (sums[i] <= 0)
      continue;
    const auto last = static_cast<unsigned char>(text[i]);
    if (!known[last]) {
      charWidth[last] = canvas->TextWidth(std::string(1, text[i]));
      known[last] = true;
    }
    const int64_t w = canvasWidths[i] - charWidth[last];
    FFits[i] = SpacingFits(dc, sums[i], w, c.Options.KernPercentage);
  }
}

// Outside 1 to the text's length, Measure fails and leaves size untouched.
bool TTextPrefixSizes::Measure(size_t n, SIZE &size) const {
  if (n == 0 || n > FWidths.size())
    return false;
  size.cx = FWidths[n - 1];
  size.cy = n <= FGlyphCount ? FHeight : FHeightOfChars;
  return FFits[n - 1];
}
