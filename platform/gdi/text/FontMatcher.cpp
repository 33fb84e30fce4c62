#include "platform/gdi/text/FontMatcher.h"

#include "platform/base/Machine.h"
#include "platform/base/WinNls.h"
#include "platform/gdi/text/FontFile.h"
#include "platform/gdi/text/FontSubstitutes.h"

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace ql {

namespace {

bool SameName(const std::string &a, const std::string &b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string Lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  return s;
}

struct StandIn {
  const char *face;   // as Windows names it
  const char *family; // the Fontconfig family that stands for it
  AdvanceRounding rounding;
  bool standardGlyphOrder = false; // the face's own glyphs are in the standard order
};

// Metric-compatible families first; the others keep the look of the face.
// Courier New's own hinting widens its advance to the next whole pixel,
// which the stand-in's instructions do not do. Times New Roman's widths stay
// at its design widths rounded, where the stand-in's hinting moves some
// glyphs by a pixel or two (an 'm' at 50 pixels: 39 against 37).
const StandIn kStandIns[] = {
    {"Arial", "Liberation Sans", AdvanceRounding::Hinted, true},
    {"Times New Roman", "Liberation Serif", AdvanceRounding::Nearest, true},
    {"Courier New", "Liberation Mono", AdvanceRounding::Up, true},
    {"Arial Narrow", "Liberation Sans Narrow", AdvanceRounding::Hinted},
    {"Helvetica", "Liberation Sans", AdvanceRounding::Hinted},
    {"MS Sans Serif", "Liberation Sans", AdvanceRounding::Hinted},
    {"Microsoft Sans Serif", "Liberation Sans", AdvanceRounding::Hinted},
    {"MS Serif", "Liberation Serif", AdvanceRounding::Hinted},
    {"Courier", "Liberation Mono", AdvanceRounding::Hinted},
    {"System", "Liberation Sans", AdvanceRounding::Hinted},
    {"Symbol", "Standard Symbols PS", AdvanceRounding::Hinted},
};

// Picture fonts without a free equivalent: drawn with Dingbats, clearly
// not the same pictures.
const char *const kPictureFaces[] = {"Wingdings", "Wingdings 2", "Wingdings 3", "Webdings",
                                     "Marlett"};

bool IsPictureFace(const std::string &face) {
  for (const char *f : kPictureFaces)
    if (SameName(face, f))
      return true;
  return false;
}

void LogOnce(const std::string &message) {
  static std::set<std::string> said;
  if (said.insert(message).second)
    std::fprintf(stderr, "fonts: %s\n", message.c_str());
}

bool WantBold(const LOGFONTW &font) {
  return font.lfWeight >= 600;
}

// ---- folders of original fonts -------------------------------------------------

struct FolderFace {
  std::string path;
  int index;
  bool bold;
  bool italic;
};

struct FolderIndex {
  time_t mtime = 0;
  std::multimap<std::string, FolderFace> faces; // lower-case family -> faces
};

bool IsFontFileName(const std::string &name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos)
    return false;
  std::string ext = Lower(name.substr(dot + 1));
  return ext == "ttf" || ext == "ttc" || ext == "otf";
}

void ScanFolder(const std::string &folder, FolderIndex &index) {
  DIR *dir = opendir(folder.c_str());
  if (!dir)
    return;
  while (dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!IsFontFileName(name))
      continue;
    std::string path = folder + "/" + name;
    FT_Face face = nullptr;
    if (FT_New_Face(FontLibrary(), path.c_str(), -1, &face) != 0)
      continue;
    long count = face->num_faces;
    FT_Done_Face(face);
    for (long i = 0; i < count && i < 64; ++i) {
      if (FT_New_Face(FontLibrary(), path.c_str(), i, &face) != 0)
        continue;
      if (face->family_name && FT_IS_SCALABLE(face))
        index.faces.emplace(Lower(face->family_name),
                            FolderFace{path, int(i), (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                                       (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
      FT_Done_Face(face);
    }
  }
  closedir(dir);
}

const FolderIndex &IndexOf(const std::string &folder) {
  static std::map<std::string, FolderIndex> indexes;
  struct stat st {};
  time_t mtime = stat(folder.c_str(), &st) == 0 ? st.st_mtime : 0;
  auto it = indexes.find(folder);
  if (it != indexes.end() && it->second.mtime == mtime)
    return it->second;
  FolderIndex fresh;
  fresh.mtime = mtime;
  if (mtime)
    ScanFolder(folder, fresh);
  return indexes[folder] = std::move(fresh);
}

std::string MachineRoot() {
  if (const char *machine = std::getenv("QL_MACHINE"); machine && *machine)
    return machine;
  if (const char *data = std::getenv("XDG_DATA_HOME"); data && *data)
    return std::string(data) + "/quenlith";
  if (const char *home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/quenlith";
  return {};
}

// QL_FONT_DIR (folders separated by ':'), then the machine's Windows fonts folders.
std::vector<std::string> FontFolders() {
  std::vector<std::string> folders;
  if (const char *dirs = std::getenv("QL_FONT_DIR")) {
    std::string list = dirs;
    size_t start = 0;
    while (start <= list.size()) {
      size_t colon = list.find(':', start);
      std::string one =
          list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!one.empty())
        folders.push_back(one);
      if (colon == std::string::npos)
        break;
      start = colon + 1;
    }
  }
  std::string root = MachineRoot();
  if (!root.empty()) {
    folders.push_back(root + "/drive_c/WINNT/Fonts");
    folders.push_back(root + "/drive_c/WINDOWS/Fonts");
  }
  return folders;
}

bool FindOriginal(const std::string &face, const LOGFONTW &font, FontMatch &match) {
  std::string key = Lower(face);
  bool bold = WantBold(font), italic = font.lfItalic != 0;
  for (const std::string &folder : FontFolders()) {
    const FolderIndex &index = IndexOf(folder);
    auto [first, last] = index.faces.equal_range(key);
    if (first == last)
      continue;
    // Best: both styles right; then the right weight; then anything.
    const FolderFace *best = nullptr;
    int bestScore = -1000;
    for (auto it = first; it != last; ++it) {
      const FolderFace &f = it->second;
      int score = (f.bold == bold ? 2 : 0) + (f.italic == italic ? 1 : 0);
      if (!bold && f.bold)
        score -= 4; // a bold face draws regular text only when it is the only one
      if (!italic && f.italic)
        score -= 4;
      if (score > bestScore) {
        bestScore = score;
        best = &f;
      }
    }
    match.path = best->path;
    match.index = best->index;
    match.synthesizeBold = bold && !best->bold;
    match.synthesizeItalic = italic && !best->italic;
    match.original = true;
    return true;
  }
  return false;
}

// ---- Fontconfig -------------------------------------------------------------------

struct FcMatchResult {
  std::string path;
  std::string family;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
};

bool FcQuery(const std::string &family, bool bold, bool italic, FcMatchResult &out) {
  static FcConfig *config = [] {
    FcConfig *c = FcInit() ? FcConfigGetCurrent() : nullptr;
    // Fontconfig keeps its parsed configuration until FcFini.
    std::atexit([] { FcFini(); });
    return c;
  }();
  if (!config)
    return false;
  FcPattern *pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern *found = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found)
    return false;
  FcChar8 *file = nullptr, *name = nullptr;
  bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
  if (ok) {
    out.path = reinterpret_cast<const char *>(file);
    if (FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch)
      out.family = reinterpret_cast<const char *>(name);
    FcPatternGetInteger(found, FC_INDEX, 0, &out.index);
    FcPatternGetInteger(found, FC_WEIGHT, 0, &out.weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &out.slant);
  }
  FcPatternDestroy(found);
  return ok;
}

// Fontconfig's answers, kept for the process: its configuration is read
// once and does not change under it, and each lookup costs about as much
// as drawing a line of text. Bounded, for a run through ever new names.
bool FcFind(const std::string &family, bool bold, bool italic, FcMatchResult &out) {
  struct Answer {
    bool found = false;
    FcMatchResult result;
  };
  static auto &answers = *new std::map<std::string, Answer>();
  std::string key = family;
  key += bold ? "\1b" : "\1r";
  key += italic ? 'i' : 'u';
  auto it = answers.find(key);
  if (it == answers.end()) {
    if (answers.size() >= 256)
      answers.clear();
    Answer a;
    a.found = FcQuery(family, bold, italic, a.result);
    it = answers.emplace(std::move(key), std::move(a)).first;
  }
  if (it->second.found)
    out = it->second.result;
  return it->second.found;
}

void TakeFc(const FcMatchResult &fc, const LOGFONTW &font, FontMatch &match) {
  match.path = fc.path;
  match.index = fc.index;
  match.synthesizeBold = WantBold(font) && fc.weight < FC_WEIGHT_DEMIBOLD;
  match.synthesizeItalic = font.lfItalic && fc.slant == FC_SLANT_ROMAN;
}

// The Windows face that a family and pitch fall back to.
const char *FamilyDefaultFace(BYTE pitchAndFamily) {
  BYTE family = pitchAndFamily & 0xF0;
  if (family == FF_ROMAN)
    return "Times New Roman";
  if (family == FF_MODERN || (pitchAndFamily & 0x03) == FIXED_PITCH)
    return "Courier New";
  return "Arial";
}

bool MatchStandIn(const std::string &face, const LOGFONTW &font, FontMatch &match) {
  for (const StandIn &s : kStandIns) {
    if (!SameName(face, s.face))
      continue;
    FcMatchResult fc;
    if (!FcFind(s.family, WantBold(font), font.lfItalic != 0, fc) ||
        !SameName(fc.family, s.family)) {
      LogOnce(std::string("no ") + s.family + " installed for " + s.face);
      return false;
    }
    TakeFc(fc, font, match);
    match.rounding = s.rounding;
    match.translateGlyphs = s.standardGlyphOrder;
    return true;
  }
  return false;
}

} // namespace

// Notes of font choice are told once per machine folder: the machine's
// "fonts.notes" keeps the ones already told, one a line.
void FontLog(const std::string &message) {
  static std::set<std::string> said;
  if (!said.insert(message).second)
    return;
  const std::string told = ReadMachineText("fonts.notes");
  std::istringstream lines(told);
  for (std::string line; std::getline(lines, line);)
    if (line == message)
      return;
  std::ofstream(MachineFile("fonts.notes"), std::ios::app) << message << "\n";
  std::fprintf(stderr, "fonts: %s\n", message.c_str());
}

std::string FaceOf(const LOGFONTW &font) {
  std::u16string wide;
  for (int i = 0; i < LF_FACESIZE && font.lfFaceName[i]; ++i)
    wide.push_back(font.lfFaceName[i]);
  return WideToAnsi(wide);
}

std::string ReportedFaceName(const LOGFONTW &font) {
  std::string face = FaceOf(font);
  if (face.empty())
    return FamilyDefaultFace(font.lfPitchAndFamily);
  return SubstituteFaceName(face, font.lfCharSet);
}

std::string FontFolderKey() {
  std::string key;
  for (const std::string &folder : FontFolders()) {
    key += folder;
    key += '\n';
  }
  return key;
}

FontMatch MatchFont(const LOGFONTW &font) {
  FontMatch match;
  std::string face = ReportedFaceName(font);
  match.symbol =
      font.lfCharSet == SYMBOL_CHARSET || SameName(face, "Symbol") || IsPictureFace(face);
  if (FindOriginal(face, font, match))
    return match;
  if (IsPictureFace(face)) {
    LogOnce("no " + face +
            " font: its pictures are drawn from Dingbats; put the original into "
            "a font folder (QL_FONT_DIR or the machine's Windows\\Fonts)");
    FcMatchResult fc;
    if (FcFind("D050000L", false, false, fc)) {
      TakeFc(fc, font, match);
      return match;
    }
  }
  if (MatchStandIn(face, font, match))
    return match;
  // Another face: Fontconfig's own choice when it has the face, else the
  // Windows default of the requested family.
  FcMatchResult fc;
  std::string utf8;
  {
    std::u16string wide;
    for (int i = 0; i < LF_FACESIZE && font.lfFaceName[i]; ++i)
      wide.push_back(font.lfFaceName[i]);
    utf8 = WideToUtf8(wide);
  }
  if (!utf8.empty() && FcFind(utf8, WantBold(font), font.lfItalic != 0, fc) &&
      (SameName(fc.family, utf8) || SameName(fc.family, face))) {
    TakeFc(fc, font, match);
    return match;
  }
  BYTE family = font.lfPitchAndFamily & 0xF0;
  if (family == FF_DONTCARE && (font.lfPitchAndFamily & 0x03) != FIXED_PITCH && !fc.path.empty()) {
    TakeFc(fc, font, match); // Fontconfig's alias for a face it knows by look
    return match;
  }
  if (MatchStandIn(FamilyDefaultFace(font.lfPitchAndFamily), font, match))
    return match;
  if (!fc.path.empty())
    TakeFc(fc, font, match);
  return match;
}

} // namespace ql
