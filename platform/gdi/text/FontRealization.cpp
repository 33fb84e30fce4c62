/*
 * Turns a LOGFONT plus device scales into a RealizedFont and serves its metrics, glyph indices,
 * advances and one-bit glyph pictures. Realize first tries a one-entry memo of the last request,
 * then a process-wide map keyed by the font bytes, scales and font folder; only on a miss does it
 * build a new instance through Init. Init matches a file, gives the realization its own FreeType
 * size object, picks the pixels per em (optionally through 'VDMX') and computes every metric once.
 * Later lookups fill per-instance caches lazily. Each FreeType load first activates this
 * instance's size, because the face's active size may be a different one.
 */
#include "platform/gdi/text/FontRealization.h"

#include "platform/base/WinNls.h"
#include "platform/gdi/text/FontGlyphOrder.h"

#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace ql {

namespace {

// Sizes beyond this are refused by the rasterizer of every device we play to.
constexpr int kMaxPpem = 16384;
// Largest glyph picture drawn (pixels per side).
constexpr long kMaxGlyphSide = 8192;
// Largest glyph picture kept in a realization's cache (bytes).
constexpr size_t kMaxCachedGlyphBytes = size_t(1) << 16;
// Realizations kept for reuse.
constexpr size_t kMaxCachedFonts = 512;
// The system font's cell height, used for a LOGFONT of height 0.
constexpr double kDefaultCellHeight = 16.0;

// std::lround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
int RoundHalfAway(double v) {
  return int(std::lround(v));
}

// The negated test also sends NaN to 1. For example, 0.4 gives 1, 11.5 gives 12, and 20000 gives
// 16384.
int ClampPpem(double v) {
  if (!(v >= 1.0))
    return 1;
  return v > kMaxPpem ? kMaxPpem : RoundHalfAway(v);
}

// The key is the raw LOGFONTW bytes, then both scales to 7 significant digits, then
// FontFolderKey(). Scales that agree to 7 digits therefore share a realization.
std::string CacheKey(const LOGFONTW &font, double sx, double sy) {
  LOGFONTW key = font;
  // Orientation only turns the drawn text; it does not change the realization.
  key.lfEscapement = 0;
  key.lfOrientation = 0;
  std::string text(reinterpret_cast<const char *>(&key), sizeof key);
  char scales[64];
  std::snprintf(scales, sizeof scales, "|%.7g|%.7g|", sx, sy);
  return text + scales + FontFolderKey();
}

// An unset variable and an empty one both give "", so they count as the same setting.
const char *EnvOrEmpty(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

// The last realization asked for: text calls on one page ask for the same
// font again and again, so this answers without building a cache key.
struct LastRealization {
  // Matches compares the bytes before lfEscapement and from lfWeight to the end, so escapement and
  // orientation are skipped, as in CacheKey. It also rechecks QL_MACHINE and QL_FONT_DIR, so
  // changing either forces a full lookup.
  LOGFONTW font{};
  double sx = 0, sy = 0;
  std::string machine, fontDir;
  std::shared_ptr<RealizedFont> realized;

  // A null realized pointer never matches, so a failed realization is never answered from this
  // memo.
  bool Matches(const LOGFONTW &f, double x, double y) const {
    return realized && x == sx && y == sy &&
           std::memcmp(&f, &font, offsetof(LOGFONTW, lfEscapement)) == 0 &&
           std::memcmp(&f.lfWeight, &font.lfWeight,
                       sizeof(LOGFONTW) - offsetof(LOGFONTW, lfWeight)) == 0 &&
           machine == EnvOrEmpty("QL_MACHINE") && fontDir == EnvOrEmpty("QL_FONT_DIR");
  }
};

} // namespace

// Signs are dropped, and zero, NaN or infinite scales become 1. For example, sx = -2 is realized
// as 2, which shares the same key and memo entry.
std::shared_ptr<RealizedFont> RealizedFont::Realize(const LOGFONTW &font, double sx, double sy) {
  sx = std::fabs(sx);
  sy = std::fabs(sy);
  if (!(sx > 0) || !std::isfinite(sx))
    sx = 1;
  if (!(sy > 0) || !std::isfinite(sy))
    sy = 1;
  // Kept to the end of the process: FreeType objects must not be torn down
  // in static-destruction order.
  static auto &cache = *new std::map<std::string, std::shared_ptr<RealizedFont>>();
  // The memo is also never freed, so it can hold the last realization after the map is cleared.
  static auto &last = *new LastRealization();
  if (last.Matches(font, sx, sy))
    return last.realized;
  // Records the request in the memo and passes the result through.
  auto remember = [&](const std::shared_ptr<RealizedFont> &realized) {
    last.font = font;
    last.sx = sx;
    last.sy = sy;
    last.machine = EnvOrEmpty("QL_MACHINE");
    last.fontDir = EnvOrEmpty("QL_FONT_DIR");
    last.realized = realized;
    return realized;
  };
  std::string key = CacheKey(font, sx, sy);
  auto it = cache.find(key);
  if (it != cache.end())
    return remember(it->second);
  // Bounded: a long run of conversions at ever new scales must not grow
  // without end. Fonts still in use live on through their owners.
  if (cache.size() >= kMaxCachedFonts)
    cache.clear();
  // The constructor is private, so make_shared cannot be used here.
  std::shared_ptr<RealizedFont> realized(new RealizedFont());
  if (!realized->Init(font, sx, sy))
    realized.reset();
  // A failed Init stores nullptr under the key. Later requests with that key return nullptr from
  // the map without retrying, until the map is next cleared.
  cache.emplace(std::move(key), realized);
  return realized ? remember(realized) : realized;
}

RealizedFont::~RealizedFont() {
  if (size_)
    FT_Done_Size(size_);
}

bool RealizedFont::Init(const LOGFONTW &font, double sx, double sy) {
  logFont_ = font;
  faceName_ = ReportedFaceName(font);
  // An empty match path or a file that fails to open both end in false.
  match_ = MatchFont(font);
  if (!match_.path.empty())
    file_ = FontFile::Open(match_.path, match_.index);
  if (!file_)
    return false;
  FT_Face face = file_->face();
  if (FT_New_Size(face, &size_) != 0) {
    // Reset so the destructor does not free a size that was never created.
    size_ = nullptr;
    return false;
  }
  const double upem = file_->unitsPerEm();
  // The Windows cell height in font units, used to turn a cell height into ppem.
  const double cell = double(file_->winAscent()) + file_->winDescent();
  // Sizes the font's 'VDMX' table lists take their ascent and descent from
  // it; a cell height picks the largest size whose extent fits.
  const VdmxEntry *vdmx = nullptr;
  // A negative lfHeight is an em height: lfHeight = -12 with sy = 1.5 gives ppem 18. 'VDMX' is
  // then used only when it lists exactly that ppem.
  if (font.lfHeight < 0) {
    ppem_ = ClampPpem(-double(font.lfHeight) * sy);
    vdmx = VdmxForPpem(file_->vdmx(), ppem_);
  } else {
    // A positive lfHeight is a cell height, and 0 uses 16. For example, height 16, upem 2048 and
    // cell 2288 give 16*2048/2288 = 14.3, so ppem 14. With a zero cell, ppem is simply height*sy.
    const double height = font.lfHeight > 0 ? double(font.lfHeight) : kDefaultCellHeight;
    ppem_ = ClampPpem(height * sy * upem / (cell > 0 ? cell : upem));
    if (!file_->vdmx().empty()) {
      // The entry with the largest fitting extent replaces the computed ppem only if its ppem is
      // already within 1..16384. Otherwise the metrics fall back to the scaled win values.
      vdmx = VdmxForHeight(file_->vdmx(), RoundHalfAway(height * sy));
      if (vdmx && ClampPpem(vdmx->ppem) == vdmx->ppem)
        ppem_ = vdmx->ppem;
      else
        vdmx = nullptr;
    }
  }
  ppemX_ = ppem_;
  // A nonzero lfWidth sets the horizontal ppem from the average width. For example, |lfWidth| =
  // 10, upem 2048 and avgCharWidth 1000 give 20.48, so 20.
  if (font.lfWidth != 0 && file_->avgCharWidth() > 0)
    ppemX_ = ClampPpem(std::fabs(double(font.lfWidth)) * sx * upem / file_->avgCharWidth());
  // Pixel sizes apply to the active size, so this size must be activated first.
  FT_Activate_Size(size_);
  if (FT_Set_Pixel_Sizes(face, FT_UInt(ppemX_), FT_UInt(ppem_)) != 0)
    return false;
  // Stored 'hdmx' widths are used only for square, unboldened fonts with hinted rounding;
  // HdmxWidths may still give none.
  if (ppemX_ == ppem_ && !match_.synthesizeBold && match_.rounding == AdvanceRounding::Hinted)
    hdmx_ = file_->HdmxWidths(ppem_);

  auto scaled = [&](double units, int ppem) { return RoundHalfAway(units * ppem / upem); };
  // VDMX yMin is negative below the baseline, so it is negated into a positive descent.
  ascent_ = vdmx ? vdmx->yMax : scaled(file_->winAscent(), ppem_);
  descent_ = vdmx ? -vdmx->yMin : scaled(file_->winDescent(), ppem_);
  internalLeading_ = std::max(0, height() - ppem_);
  // The line gap less the amount by which the win cell exceeds hheaHeight(). The result is clamped
  // at 0 after scaling.
  int gap = file_->lineGap() - (file_->winAscent() + file_->winDescent() - file_->hheaHeight());
  externalLeading_ = std::max(0, scaled(gap, ppem_));
  avgCharWidth_ = scaled(file_->avgCharWidth(), ppemX_);
  // The extra pixel matches the one GlyphAdvance adds to every inked glyph under synthetic bold.
  maxCharWidth_ = scaled(file_->maxAdvance(), ppemX_) + (match_.synthesizeBold ? 1 : 0);
  underlineSize_ = std::max(1, scaled(file_->underlineThickness(), ppem_));
  underlinePos_ = std::max(0, scaled(-file_->underlinePosition(), ppem_));
  strikeoutSize_ = std::max(1, scaled(file_->strikeoutThickness(), ppem_));
  strikeoutPos_ = scaled(file_->strikeoutPosition(), ppem_);
  // At least one slot is kept, so the glyph-0 fallback in GlyphAdvance always has an entry.
  advances_.assign(std::max(1u, file_->numGlyphs()), -1);
  return true;
}

char32_t RealizedFont::CharOfByte(BYTE b) const {
  // For a symbol font, byte 0x41 becomes U+F041.
  if (match_.symbol)
    return 0xF000 + b;
  return Cp1252ToUnicode(b);
}

void RealizedFont::SelectCharmap(FT_Encoding encoding) {
  FT_Face face = file_->face();
  // Reselecting is skipped when the encoding already matches. A failed select leaves the previous
  // charmap in place.
  if (face->charmap && face->charmap->encoding == encoding)
    return;
  FT_Select_Charmap(face, encoding);
}

// The lookup order is: the symbol cmap as given; then U+F000+c for byte codes; then Unicode; then,
// for symbol matches in U+F000..F0FF, the byte value in Unicode and in the Adobe charmaps. The
// Adobe loop can leave that charmap selected; SelectCharmap compares encodings, so the next call
// reselects.
unsigned RealizedFont::LookupGlyph(char32_t c) {
  FT_Face face = file_->face();
  if (file_->symbolCmap()) {
    SelectCharmap(FT_ENCODING_MS_SYMBOL);
    if (unsigned g = FT_Get_Char_Index(face, c))
      return g;
    // A symbol font addressed by plain bytes.
    if (c < 0x100)
      if (unsigned g = FT_Get_Char_Index(face, 0xF000 + c))
        return g;
  }
  SelectCharmap(FT_ENCODING_UNICODE);
  if (unsigned g = FT_Get_Char_Index(face, c))
    return g;
  if (match_.symbol && c >= 0xF000 && c <= 0xF0FF) {
    // Symbol stand-ins keep the symbol layout at the byte positions.
    if (unsigned g = FT_Get_Char_Index(face, c - 0xF000))
      return g;
    for (FT_Encoding e : {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD}) {
      if (FT_Select_Charmap(face, e) == 0)
        if (unsigned g = FT_Get_Char_Index(face, c - 0xF000))
          return g;
    }
  }
  return 0;
}

unsigned RealizedFont::GlyphOf(char32_t c) {
  // Slots hold glyph + 1, so a missing glyph is stored as 1 and never looked up again. The map
  // below caches 0 results too.
  if (c < 256) {
    int &slot = latinGlyphs_[c];
    if (!slot)
      slot = int(LookupGlyph(c)) + 1;
    return unsigned(slot - 1);
  }
  auto it = otherGlyphs_.find(c);
  if (it != otherGlyphs_.end())
    return it->second;
  unsigned g = LookupGlyph(c);
  otherGlyphs_.emplace(c, g);
  return g;
}

unsigned RealizedFont::OwnGlyph(unsigned glyph) {
  if (!match_.translateGlyphs)
    return glyph;
  // A glyph with no character in the standard order keeps its index unchanged.
  char32_t c = StandardGlyphChar(glyph);
  return c ? GlyphOf(c) : glyph;
}

char32_t RealizedFont::CharOfGlyph(unsigned glyph) {
  if (match_.translateGlyphs && glyph < kStandardGlyphCount)
    return StandardGlyphChar(glyph);
  // The reverse map is built once from every Unicode and symbol charmap, and an earlier charmap
  // wins over a later one. It leaves the last charmap selected, which SelectCharmap later
  // corrects.
  if (!reverseBuilt_) {
    reverseBuilt_ = true;
    FT_Face face = file_->face();
    for (int i = 0; i < face->num_charmaps; ++i) {
      FT_CharMap map = face->charmaps[i];
      if (map->encoding != FT_ENCODING_UNICODE && map->encoding != FT_ENCODING_MS_SYMBOL)
        continue;
      FT_Set_Charmap(face, map);
      FT_UInt g = 0;
      for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0; c = FT_Get_Next_Char(face, c, &g))
        reverse_.emplace(g, char32_t(c)); // the lowest code of a glyph wins
    }
  }
  auto it = reverse_.find(glyph);
  return it == reverse_.end() ? 0 : it->second;
}

int RealizedFont::GlyphAdvance(unsigned glyph) {
  // Out-of-range indices are measured as glyph 0.
  if (glyph >= advances_.size())
    glyph = 0;
  int &advance = advances_[glyph];
  if (advance >= 0)
    return advance;
  if (hdmx_) {
    advance = hdmx_[glyph];
    return advance;
  }
  FT_Face face = file_->face();
  FT_Activate_Size(size_);
  int px = 0;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) == 0) {
    // For example, linear26 = 650 (10.16 px) gives 11 under Up (ceiling) and 10 under Nearest.
    // Hinted rounding uses the hinted advance instead.
    FT_Pos linear26 = face->glyph->linearHoriAdvance >> 10; // 16.16 -> 26.6, truncated
    if (match_.rounding == AdvanceRounding::Up && ppemX_ <= 255)
      px = int((linear26 + 63) >> 6);
    else if (match_.rounding == AdvanceRounding::Up || match_.rounding == AdvanceRounding::Nearest)
      px = int((linear26 + 32) >> 6);
    else
      px = int((face->glyph->advance.x + 32) >> 6);
  }
  if (match_.synthesizeBold && px > 0)
    ++px;
  // A failed load measures 0 and is cached like any other result.
  advance = std::max(0, px);
  return advance;
}

bool RealizedFont::LoadOutline(unsigned glyph) {
  FT_Face face = file_->face();
  FT_Activate_Size(size_);
  // No bitmaps are loaded, so an outline is always required; mono-target hinting matches one-bit
  // rendering.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0)
    return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return false;
  FT_Outline *outline = &face->glyph->outline;
  if (match_.synthesizeBold)
    FT_Outline_EmboldenXY(outline, 64, 0);
  if (match_.synthesizeItalic) {
    // The xy term moves x by a fixed fraction of y, slanting the glyph to the right.
    FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
    FT_Outline_Transform(outline, &shear);
  }
  return true;
}

bool RealizedFont::Rasterize(const long *matrix, GlyphBitmap &out, const RECT *visible,
                             bool &culled) {
  culled = false;
  FT_GlyphSlot slot = file_->face()->glyph;
  if (matrix) {
    FT_Matrix m = {FT_Fixed(matrix[0]), FT_Fixed(matrix[1]), FT_Fixed(matrix[2]),
                   FT_Fixed(matrix[3])};
    // The outline in the slot is transformed in place, so each Rasterize needs a fresh LoadOutline
    // first.
    FT_Outline_Transform(&slot->outline, &m);
  }
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  // The box is in 26.6 units; a side over 8192 pixels fails.
  if ((box.xMax - box.xMin) / 64 > kMaxGlyphSide || (box.yMax - box.yMin) / 64 > kMaxGlyphSide)
    return false;
  // The box has y up and the rectangle has y down, hence the negation; a one-pixel margin guards
  // against edge rounding.
  if (visible && (box.xMax / 64 + 1 < visible->left || box.xMin / 64 - 1 > visible->right ||
                  -box.yMin / 64 + 1 < visible->top || -box.yMax / 64 - 1 > visible->bottom)) {
    culled = true;
    out = GlyphBitmap{};
    return true;
  }
  // Blank glyphs such as the space have no points and give an empty picture.
  if (slot->outline.n_points == 0) {
    out = GlyphBitmap{};
    return true;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
    return false;
  const FT_Bitmap &bitmap = slot->bitmap;
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.width = int(bitmap.width);
  out.rows = int(bitmap.rows);
  // Rows are repacked tightly: a width of 13 gives a pitch of 2.
  out.pitch = (out.width + 7) / 8;
  out.bits.assign(size_t(out.pitch) * size_t(out.rows), 0);
  for (int y = 0; y < out.rows; ++y) {
    const unsigned char *src =
        bitmap.buffer + (bitmap.pitch >= 0 ? y : y - out.rows + 1) * ptrdiff_t(bitmap.pitch);
    std::memcpy(out.bits.data() + size_t(y) * size_t(out.pitch), src, size_t(out.pitch));
  }
  return true;
}

const GlyphBitmap &RealizedFont::Glyph(unsigned glyph, const RECT *visible) {
  auto it = glyphs_.find(glyph);
  if (it != glyphs_.end())
    return it->second;
  // A culled result is stored under ~0u, so it is never reused for a later call with a different
  // rectangle.
  if (glyph == scratchGlyph_)
    return scratch_;
  GlyphBitmap bitmap;
  bool culled = false;
  // A failed load or render gives an empty picture, which is then cached.
  if (!LoadOutline(glyph) || !Rasterize(nullptr, bitmap, visible, culled))
    bitmap = GlyphBitmap{};
  // Pictures of poster-sized glyphs (and glyphs passed over) are drawn and
  // dropped, not kept.
  if (culled || bitmap.bits.size() > kMaxCachedGlyphBytes) {
    scratch_ = std::move(bitmap);
    scratchGlyph_ = culled ? ~0u : glyph;
    return scratch_;
  }
  // References into the unordered_map stay valid across later insertions.
  return glyphs_.emplace(glyph, std::move(bitmap)).first->second;
}

bool RealizedFont::RenderGlyph(unsigned glyph, const long matrix[4], GlyphBitmap &out,
                               const RECT *visible) {
  // Cleared first so a failure leaves no stale picture. A culled glyph returns true with out
  // empty.
  out = GlyphBitmap{};
  bool culled = false;
  return LoadOutline(glyph) && Rasterize(matrix, out, visible, culled);
}

} // namespace ql
