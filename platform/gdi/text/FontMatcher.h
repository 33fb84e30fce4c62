#pragma once
// Which font file draws a requested LOGFONT, and what name Windows reports
// for it. The original Windows fonts are used when a font folder holds them
// (QL_FONT_DIR, or the machine's Windows\Fonts folder); otherwise Arial,
// Times New Roman and Courier New come from their metric-compatible
// stand-ins and other faces through Fontconfig.
#include "platform/gdi/WinGdiTypes.h"

#include <string>

namespace ql {

// How device advances are rounded when a stand-in replaces an original
// whose hinting differs from the stand-in's own.
enum class AdvanceRounding {
  Hinted,  // the file's own hinted advance ('hdmx' when present)
  Up,      // the linear advance rounded up to a whole pixel
  Nearest, // the linear advance rounded to the nearest pixel
};

struct FontMatch {
  std::string path;            // host path of the file; empty when none was found
  int index = 0;               // face index inside the file
  bool synthesizeBold = false; // no bold face: embolden and widen by one pixel
  bool synthesizeItalic = false;
  bool symbol = false;   // bytes address the font's symbol code points
  bool original = false; // the file came from a font folder of original fonts
  // Glyph indices of the requested face follow the standard TrueType order
  // while the file drawing it has its own (a stand-in for a core font).
  bool translateGlyphs = false;
  AdvanceRounding rounding = AdvanceRounding::Hinted;
};

// The face name that Windows reports for a LOGFONT: the requested face
// after the FontSubstitutes table, or the default face of the family when
// none is requested.
std::string ReportedFaceName(const LOGFONTW &font);
// The file that realizes a LOGFONT on this machine.
FontMatch MatchFont(const LOGFONTW &font);
// A text that changes whenever the folders searched for original fonts may
// give another answer (part of the realization cache key).
std::string FontFolderKey();
// Writes a note about font choice to standard error, once per text and
// machine folder.
void FontLog(const std::string &message);
// LOGFONT face to 8-bit text (UTF-16 units above 0xFF become '?').
std::string FaceOf(const LOGFONTW &font);

} // namespace ql
