#pragma once
// The standard order of the first 258 glyphs of a TrueType font (the
// Macintosh glyph set), which the core Windows fonts keep. Glyph-index text
// written with one of them can be read back as characters through it when
// the font drawing it is a stand-in with a glyph order of its own.
#include <cstddef>

namespace ql {

constexpr unsigned kStandardGlyphCount = 258;

// The character of a glyph in the standard order; 0 for the three control
// glyphs and beyond the set.
char32_t StandardGlyphChar(unsigned glyph);

} // namespace ql
