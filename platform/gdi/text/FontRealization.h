#pragma once
// A font realized for one device size: the file chosen for the LOGFONT,
// the pixels per em, Windows-style metrics in device pixels, hinted integer
// advances and one-bit glyphs. Realizations are cached for the process, so
// a page that selects the same font again finds it ready.
#include "platform/gdi/text/FontFile.h"
#include "platform/gdi/text/FontMatcher.h"
#include "platform/gdi/text/GlyphBitmap.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ql {

class RealizedFont {
public:
  // The realization of font where one logical unit is sx device pixels
  // along the text's baseline and sy across it (sizes; signs are ignored).
  // nullptr only when no font file at all can be opened.
  static std::shared_ptr<RealizedFont> Realize(const LOGFONTW &font, double sx = 1.0,
                                               double sy = 1.0);
  ~RealizedFont();
  RealizedFont(const RealizedFont &) = delete;
  RealizedFont &operator=(const RealizedFont &) = delete;

  const LOGFONTW &logFont() const { return logFont_; }
  const FontMatch &match() const { return match_; }
  const FontFile &file() const { return *file_; }
  const std::string &faceName() const { return faceName_; } // as Windows reports it

  // Device metrics (pixels).
  int ppem() const { return ppem_; }
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int height() const { return ascent_ + descent_; }
  int internalLeading() const { return internalLeading_; }
  int externalLeading() const { return externalLeading_; }
  int avgCharWidth() const { return avgCharWidth_; }
  int maxCharWidth() const { return maxCharWidth_; }
  int underlinePosition() const { return underlinePos_; } // rows from the baseline to the stroke
  int underlineThickness() const { return underlineSize_; }
  int strikeoutPosition() const { return strikeoutPos_; } // top of the stroke above the baseline
  int strikeoutThickness() const { return strikeoutSize_; }
  bool symbol() const { return match_.symbol; }

  // The character code that an 8-bit text byte stands for (code page 1252;
  // U+F000 + byte for symbol fonts).
  char32_t CharOfByte(BYTE b) const;
  // Glyph of a character in this font; 0 (the missing glyph) when absent.
  unsigned GlyphOf(char32_t c);
  // The character that a glyph index of the requested face stands for, or
  // 0: through the file's character map, or through the standard glyph
  // order when a stand-in draws a core font.
  char32_t CharOfGlyph(unsigned glyph);
  // This file's glyph for a glyph index of the requested face.
  unsigned OwnGlyph(unsigned glyph);
  // Device advance of a glyph or a character: hinted, whole pixels.
  int GlyphAdvance(unsigned glyph);
  int CharAdvance(char32_t c) { return GlyphAdvance(GlyphOf(c)); }

  // The upright glyph (cached, except very large ones, which stay valid
  // until the next call). Empty for blanks and unknown glyphs. With a
  // visible rectangle (device pixels relative to the glyph's origin, y
  // down), a glyph wholly outside it is not rasterized and comes back empty.
  const GlyphBitmap &Glyph(unsigned glyph, const RECT *visible = nullptr);
  // The glyph under a linear map of device space (16.16 matrix xx, xy, yx,
  // yy with y pointing up), not cached. False when it would be too large.
  bool RenderGlyph(unsigned glyph, const long matrix[4], GlyphBitmap &out,
                   const RECT *visible = nullptr);

private:
  RealizedFont() = default;
  bool Init(const LOGFONTW &font, double sx, double sy);
  bool LoadOutline(unsigned glyph);
  bool Rasterize(const long *matrix, GlyphBitmap &out, const RECT *visible, bool &culled);
  void SelectCharmap(FT_Encoding encoding);
  unsigned LookupGlyph(char32_t c);

  LOGFONTW logFont_{};
  FontMatch match_;
  std::shared_ptr<FontFile> file_;
  FT_Size size_ = nullptr;
  std::string faceName_;
  int ppem_ = 0, ppemX_ = 0;
  int ascent_ = 0, descent_ = 0, internalLeading_ = 0, externalLeading_ = 0;
  int avgCharWidth_ = 0, maxCharWidth_ = 0;
  int underlinePos_ = 0, underlineSize_ = 1, strikeoutPos_ = 0, strikeoutSize_ = 1;
  const BYTE *hdmx_ = nullptr;

  std::array<int, 256> latinGlyphs_{}; // glyph + 1 per code point below 256; 0 = not looked up
  std::unordered_map<char32_t, unsigned> otherGlyphs_;
  std::vector<int> advances_; // per glyph; -1 = not measured yet
  std::unordered_map<unsigned, GlyphBitmap> glyphs_;
  GlyphBitmap scratch_;
  unsigned scratchGlyph_ = ~0u; // glyph held in scratch_
  std::unordered_map<unsigned, char32_t> reverse_;
  bool reverseBuilt_ = false;
};

} // namespace ql
