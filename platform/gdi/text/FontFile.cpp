/*
 * Opens font faces through one process-wide FreeType library and reads, once per file, the metrics
 * that GDI-style text needs. Open keys a never-destroyed map by path and face index, so later
 * callers share one object, or a remembered nullptr for a file that failed. Load creates the face,
 * then runs ReadMetrics, ReadHdmx and ReadVdmxTable in that order; ReadHdmx checks its records
 * against the glyph count that ReadMetrics stores. HdmxWidths later returns pointers into the hdmx
 * bytes kept on the object.
 */
#include "platform/gdi/text/FontFile.h"

#include "platform/gdi/WinGdiTypes.h"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <map>

namespace ql {

namespace {

// A failed FT_Init_FreeType leaves library null, which makes every later Load fail.
struct LibraryHolder {
  FT_Library library = nullptr;
  LibraryHolder() {
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      return;
    }
    // GDI's rasterizer hints both axes; the v35 interpreter does the same and
    // keeps the instructed advance widths.
    FT_UInt version = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(library, "truetype", "interpreter-version", &version);
  }
  ~LibraryHolder() {
    if (library)
      FT_Done_FreeType(library);
  }
};

// Files stay open for the process: realizations hold raw sizes of them.
std::map<std::pair<std::string, int>, std::shared_ptr<FontFile>> &OpenFiles() {
  // Never deleted, so the map and its files outlive static destructors; nothing removes entries.
  static auto &files = *new std::map<std::pair<std::string, int>, std::shared_ptr<FontFile>>();
  return files;
}

// Big-endian, as sfnt tables store their numbers: bytes 01 02 give 0x0102.
unsigned ReadU16(const BYTE *p) {
  return unsigned(p[0]) << 8 | p[1];
}
unsigned ReadU32(const BYTE *p) {
  return ReadU16(p) << 16 | ReadU16(p + 2);
}

// Fixed pitch wins, then the PANOSE family kind and serif style, then the high byte of
// sFamilyClass. For example panose {2, 11, ...} gives FF_SWISS, {2, 2, ...} gives FF_ROMAN and {3,
// ...} FF_SCRIPT.
BYTE FamilyFromPanose(const TT_OS2 *os2, bool fixedPitch) {
  if (fixedPitch)
    return FF_MODERN;
  const BYTE *panose = os2->panose;
  switch (panose[0]) {
  case 2: // Latin text: sans-serif styles are 11 to 13
    if (panose[1] >= 11 && panose[1] <= 13)
      return FF_SWISS;
    if (panose[3] == 9)
      return FF_MODERN;
    // Serif style 0 or 1 is "any" or "no fit", so no family is claimed.
    return panose[1] == 0 || panose[1] == 1 ? FF_DONTCARE : FF_ROMAN;
  case 3:
    return FF_SCRIPT;
  case 4:
  case 5:
    return FF_DECORATIVE;
  default:
    break;
  }
  switch (os2->sFamilyClass >> 8) {
  case 1:
  case 2:
  case 3:
  case 4:
  case 5:
  case 7:
    return FF_ROMAN;
  case 8:
    return FF_SWISS;
  case 10:
    return FF_SCRIPT;
  case 9:
  case 12:
    return FF_DECORATIVE;
  default:
    return FF_DONTCARE;
  }
}

} // namespace

FT_Library FontLibrary() {
  static LibraryHolder *holder = new LibraryHolder();
  return holder->library;
}

std::shared_ptr<FontFile> FontFile::Open(const std::string &path, int index) {
  auto &files = OpenFiles();
  auto key = std::make_pair(path, index);
  auto it = files.find(key);
  if (it != files.end())
    return it->second;
  std::shared_ptr<FontFile> file(new FontFile());
  // The nullptr is still stored, so later calls for the same key return nullptr without reading
  // the file again.
  if (!file->Load(path, index))
    file.reset();
  files.emplace(key, file);
  return file;
}

FontFile::~FontFile() {
  if (face_)
    FT_Done_Face(face_);
}

bool FontFile::Load(const std::string &path, int index) {
  FT_Library library = FontLibrary();
  if (!library || FT_New_Face(library, path.c_str(), index, &face_) != 0) {
    face_ = nullptr;
    return false;
  }
  // Bitmap-only faces are closed and refused; face_ is reset so the destructor does not free it
  // again.
  if (!FT_IS_SCALABLE(face_)) {
    FT_Done_Face(face_);
    face_ = nullptr;
    return false;
  }
  path_ = path;
  family_ = face_->family_name ? face_->family_name : "";
  ReadMetrics();
  ReadHdmx();
  ReadVdmxTable();
  return true;
}

void FontFile::ReadMetrics() {
  // A zero units_per_EM falls back to 1000, so later divisions by upem_ stay defined.
  upem_ = face_->units_per_EM > 0 ? face_->units_per_EM : 1000;
  numGlyphs_ = unsigned(std::max<FT_Long>(face_->num_glyphs, 0));
  trueType_ = FT_IS_SFNT(face_) && FT_Get_Sfnt_Table(face_, FT_SFNT_HEAD) != nullptr;
  fixedPitch_ = FT_IS_FIXED_WIDTH(face_);
  bold_ = (face_->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  italic_ = (face_->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  maxAdvance_ = face_->max_advance_width;
  hheaHeight_ = face_->ascender - face_->descender;
  // Clamped at 0: height 2355 with ascender 1854 and descender -434 gives 2355 - 2288 = 67.
  lineGap_ = std::max(0, face_->height - hheaHeight_);
  winAscent_ = face_->ascender > 0 ? face_->ascender : int(face_->bbox.yMax);
  winDescent_ = face_->descender < 0 ? -face_->descender : int(-face_->bbox.yMin);
  underlinePos_ = face_->underline_position;
  // At least a twentieth of the em: 102 units at 2048 per em.
  underlineSize_ = std::max<int>(face_->underline_thickness, upem_ / 20);
  strikeoutSize_ = underlineSize_;
  // Fallback strikeout top at 26% of the em, 532 units at 2048, kept unless OS/2 gives a size.
  strikeoutPos_ = upem_ * 26 / 100;
  for (int i = 0; i < face_->num_charmaps; ++i)
    if (face_->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL)
      symbolCmap_ = true;

  const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
  if (const auto *post =
          static_cast<const TT_Postscript *>(FT_Get_Sfnt_Table(face_, FT_SFNT_POST))) {
    // The table's own value is the top of the stroke; FreeType moves it to the centre.
    underlinePos_ = FT_Short(post->underlinePosition);
    if (post->underlineThickness > 0)
      underlineSize_ = FT_Short(post->underlineThickness);
  }
  // FreeType reports an absent OS/2 table with version 0xFFFF. Windows ascent and descent replace
  // the hhea or bbox values only when their sum is nonzero.
  if (os2 && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      winAscent_ = os2->usWinAscent;
      winDescent_ = os2->usWinDescent;
    }
    avgWidth_ = os2->xAvgCharWidth;
    if (os2->yStrikeoutSize > 0) {
      strikeoutSize_ = os2->yStrikeoutSize;
      strikeoutPos_ = os2->yStrikeoutPosition;
    }
    familyBits_ = FamilyFromPanose(os2, fixedPitch_);
  } else {
    familyBits_ = fixedPitch_ ? FF_MODERN : FF_DONTCARE;
  }
  if (avgWidth_ <= 0) {
    // No OS/2 average: measure the lower-case letters unhinted.
    long sum = 0, count = 0;
    for (char c = 'a'; c <= 'z'; ++c) {
      FT_UInt glyph = FT_Get_Char_Index(face_, FT_ULong(c));
      if (glyph && FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE) == 0) {
        sum += face_->glyph->metrics.horiAdvance;
        ++count;
      }
    }
    // With no a-z glyph at all, half the em is used.
    avgWidth_ = count ? int(sum / count) : upem_ / 2;
  }
}

// The header is version, record count and record size (2, 2 and 4 bytes), so a table under 8 bytes
// is ignored. hdmxRecords_ pairs each record's ppem with the offset of its widths in hdmx_.
void FontFile::ReadHdmx() {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face_, TTAG_hdmx, 0, nullptr, &length) != 0 || length < 8)
    return;
  hdmx_.resize(length);
  if (FT_Load_Sfnt_Table(face_, TTAG_hdmx, 0, hdmx_.data(), &length) != 0) {
    hdmx_.clear();
    return;
  }
  unsigned records = ReadU16(&hdmx_[2]);
  size_t recordSize = ReadU32(&hdmx_[4]);
  // Each record holds ppem, max width and one width per glyph.
  if (recordSize < size_t(numGlyphs_) + 2)
    return;
  for (unsigned i = 0; i < records; ++i) {
    size_t offset = 8 + size_t(i) * recordSize;
    // A record past the table's end stops the scan; earlier ones stay. With 258 glyphs and record
    // size 260, record 1 starts at 268 and its widths at 270.
    if (offset + 2 + numGlyphs_ > hdmx_.size())
      break;
    hdmxRecords_.emplace_back(hdmx_[offset], offset + 2);
  }
}

void FontFile::ReadVdmxTable() {
  const FT_ULong tag = FT_MAKE_TAG('V', 'D', 'M', 'X');
  FT_ULong length = 0;
  // Tables under 6 bytes or over 1 MiB are skipped and vdmx_ stays empty.
  if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) != 0 || length < 6 || length > (1u << 20))
    return;
  std::vector<BYTE> table(length);
  if (FT_Load_Sfnt_Table(face_, tag, 0, table.data(), &length) == 0)
    vdmx_ = ReadVdmx(table.data(), table.size());
}

// Returns the first record for ppem; the pointer addresses numGlyphs_ bytes inside hdmx_ and stays
// valid while this file lives.
const BYTE *FontFile::HdmxWidths(int ppem) const {
  for (const auto &[size, offset] : hdmxRecords_)
    if (size == ppem)
      return hdmx_.data() + offset;
  return nullptr;
}

} // namespace ql
