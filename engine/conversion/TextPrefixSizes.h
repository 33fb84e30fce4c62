#pragma once
// The sizes that MeasureText gives every prefix of one text, found in one
// pass over the text, so that cutting a long run to what fits costs no
// more than measuring it once.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/WinGdiTypes.h"

struct TEnumData;

class TTextPrefixSizes {
public:
  TTextPrefixSizes(HDC dc, const std::string &text, TEnumData &context,
                   const std::vector<int32_t> &dx);
  // What MeasureText (dc, the first n characters, size, context, dx) gives;
  // 1 <= n <= the text's length.
  bool Measure(size_t n, SIZE &size) const;

private:
  std::vector<LONG> FWidths; // entry n - 1: the width of the first n characters
  std::vector<bool> FFits;   // entry n - 1: the kerning test passes
  size_t FGlyphCount = 0;    // prefixes up to this length are measured by glyphs
  LONG FHeight = 0;          // their height
  LONG FHeightOfChars = 0;   // the height of longer ones
};
