#pragma once
// One font file opened through FreeType, with the tables that Windows-style
// metrics need read once: the OS/2 Windows ascent and descent, average and
// maximum widths, the device widths of 'hdmx'. Files are opened once per
// process and shared by every realization of them.
#include "platform/base/WinTypes.h"
#include "platform/gdi/text/FontVdmx.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>
#include <vector>

namespace ql {

// The process's FreeType library (monochrome hinting as GDI does it).
FT_Library FontLibrary();

class FontFile {
public:
  // The shared file at path (face index), or nullptr when FreeType cannot
  // open it. Opened once; later calls return the same object.
  static std::shared_ptr<FontFile> Open(const std::string &path, int index = 0);
  ~FontFile();
  FontFile(const FontFile &) = delete;
  FontFile &operator=(const FontFile &) = delete;

  FT_Face face() const { return face_; }
  const std::string &path() const { return path_; }
  const std::string &family() const { return family_; }
  int unitsPerEm() const { return upem_; }
  int winAscent() const { return winAscent_; }
  int winDescent() const { return winDescent_; }
  int lineGap() const { return lineGap_; }       // hhea line gap
  int hheaHeight() const { return hheaHeight_; } // hhea ascender - descender
  int avgCharWidth() const { return avgWidth_; } // OS/2 xAvgCharWidth (font units)
  int maxAdvance() const { return maxAdvance_; }
  bool bold() const { return bold_; }
  bool italic() const { return italic_; }
  bool fixedPitch() const { return fixedPitch_; }
  bool trueType() const { return trueType_; }
  bool symbolCmap() const { return symbolCmap_; }
  BYTE familyBits() const { return familyBits_; }         // FF_ROMAN, FF_SWISS, ...
  int underlinePosition() const { return underlinePos_; } // font units, below baseline < 0
  int underlineThickness() const { return underlineSize_; }
  int strikeoutPosition() const { return strikeoutPos_; } // top of the stroke
  int strikeoutThickness() const { return strikeoutSize_; }
  // Device advance widths at ppem from the 'hdmx' table (one byte per glyph),
  // or nullptr when the file has no record for that size.
  const BYTE *HdmxWidths(int ppem) const;
  unsigned numGlyphs() const { return numGlyphs_; }
  // The 'VDMX' entries for square pixels (empty when the file has none).
  const std::vector<VdmxEntry> &vdmx() const { return vdmx_; }

private:
  FontFile() = default;
  bool Load(const std::string &path, int index);
  void ReadMetrics();
  void ReadHdmx();
  void ReadVdmxTable();

  FT_Face face_ = nullptr;
  std::string path_;
  std::string family_;
  int upem_ = 2048;
  int winAscent_ = 0, winDescent_ = 0, lineGap_ = 0, hheaHeight_ = 0;
  int avgWidth_ = 0, maxAdvance_ = 0;
  bool bold_ = false, italic_ = false, fixedPitch_ = false, trueType_ = false;
  bool symbolCmap_ = false;
  BYTE familyBits_ = 0;
  int underlinePos_ = 0, underlineSize_ = 0, strikeoutPos_ = 0, strikeoutSize_ = 0;
  std::vector<VdmxEntry> vdmx_;
  unsigned numGlyphs_ = 0;
  std::vector<BYTE> hdmx_;
  std::vector<std::pair<int, size_t>> hdmxRecords_; // ppem -> offset of widths
};

} // namespace ql
