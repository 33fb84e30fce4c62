#include "platform/office/PdfFaces.h"

#include "platform/gdi/WinGdiTypes.h"

#include <algorithm>
#include <cctype>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <set>
#include <sstream>

namespace ql::office {

namespace {

// The faces LibreOffice stands in with, back to the faces documents ask for.
const std::map<std::string, std::string> &StandIns() {
  // Keyed by the part before the first '-' once any subset prefix is gone, which is how
  // FaceOfPostScriptName looks it up: "ABCDEF+Carlito-Bold" gives "Calibri".
  static const std::map<std::string, std::string> faces{
      {"LiberationSerif", "Times New Roman"},
      {"LiberationSans", "Arial"},
      {"LiberationMono", "Courier New"},
      {"LiberationSansNarrow", "Arial Narrow"},
      {"Carlito", "Calibri"},
      {"Caladea", "Cambria"}};
  return faces;
}

// Families of faces whose names do not tell it.
const std::map<std::string, BYTE> &KnownFamilies() {
  // Keys are lower case because FamilyByName looks up the lowered face; a name found here skips
  // the word rules there.
  static const std::map<std::string, BYTE> families{
      {"arial", FF_SWISS},         {"arial narrow", FF_SWISS},
      {"helvetica", FF_SWISS},     {"verdana", FF_SWISS},
      {"tahoma", FF_SWISS},        {"calibri", FF_SWISS},
      {"carlito", FF_SWISS},       {"segoe ui", FF_SWISS},
      {"trebuchet ms", FF_SWISS},  {"cantarell", FF_SWISS},
      {"ubuntu", FF_SWISS},        {"times new roman", FF_ROMAN},
      {"times", FF_ROMAN},         {"georgia", FF_ROMAN},
      {"cambria", FF_ROMAN},       {"caladea", FF_ROMAN},
      {"garamond", FF_ROMAN},      {"book antiqua", FF_ROMAN},
      {"palatino linotype", FF_ROMAN}, {"c059", FF_ROMAN},
      {"p052", FF_ROMAN},          {"courier new", FF_MODERN},
      {"courier", FF_MODERN},      {"consolas", FF_MODERN},
      {"lucida console", FF_MODERN}, {"comic sans ms", FF_SCRIPT},
      {"z003", FF_SCRIPT},         {"symbol", FF_DECORATIVE},
      {"opensymbol", FF_DECORATIVE}, {"wingdings", FF_DECORATIVE}};
  return families;
}

// Destroys fontconfig patterns on every return path of the functions below.
struct PatternFree {
  void operator()(FcPattern *p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

std::string Lower(std::string text) {
  // The unsigned char parameter keeps std::tolower's argument in its defined range for the high
  // bytes of UTF-8 names.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The family name fontconfig gives an installed font's PostScript name.
std::string FamilyOfInstalled(const std::string &postscript) {
  // An empty name is not looked up; the empty result sends the caller to its next fallback.
  if (postscript.empty())
    return "";
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME,
                     reinterpret_cast<const FcChar8 *>(postscript.c_str()));
  // Only the family is requested; when several fonts share the PostScript name, the first listed
  // font's first family is taken.
  FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet *fonts = FcFontList(nullptr, pattern.get(), objects);
  FcObjectSetDestroy(objects);
  std::string family;
  FcChar8 *name = nullptr;
  if (fonts && fonts->nfont > 0 &&
      FcPatternGetString(fonts->fonts[0], FC_FAMILY, 0, &name) == FcResultMatch)
    family = reinterpret_cast<const char *>(name);
  // The family is copied into a std::string before the set is destroyed, because name points into
  // the set's memory.
  if (fonts)
    FcFontSetDestroy(fonts);
  return family;
}

// The generic family a face's name tells, or 0.
BYTE FamilyByName(const std::string &face) {
  // An exact table entry decides first.
  const std::string lower = Lower(face);
  const auto known = KnownFamilies().find(lower);
  if (known != KnownFamilies().end())
    return known->second;
  // Otherwise the name is split into words at spaces and hyphens and classed by whole words,
  // monospace hints first. "dejavu sans mono" has both "sans" and "mono" and gives FF_MODERN;
  // "sans-serif" gives FF_SWISS; a name with none of the words gives 0.
  std::string spaced = lower;
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  std::set<std::string> words;
  std::istringstream in(spaced);
  for (std::string w; in >> w;)
    words.insert(w);
  const auto has = [&words](std::initializer_list<const char *> any) {
    return std::any_of(any.begin(), any.end(), [&words](const char *w) { return words.count(w); });
  };
  if (has({"mono", "monospace", "code", "courier", "typewriter", "console"}))
    return FF_MODERN;
  if (has({"sans", "gothic"}))
    return FF_SWISS;
  if (has({"serif", "roman"}))
    return FF_ROMAN;
  return 0;
}

// The pitch and family of a face; one its name does not tell takes those
// of the font fontconfig gives for it, which is what was printed.
BYTE PitchAndFamily(const std::string &face) {
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(face.c_str()));
  // Configured substitutions and defaults are applied before matching, so the match is the font
  // fontconfig would really use for this face.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  std::string matched;
  // Starts proportional, which is the value used when nothing matches.
  int spacing = FC_PROPORTIONAL;
  if (match) {
    FcChar8 *name = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &name) == FcResultMatch)
      matched = reinterpret_cast<const char *>(name);
    FcPatternGetInteger(match.get(), FC_SPACING, 0, &spacing);
  }
  // The face's own name decides the family before the matched font's name does. A monospaced match
  // still forces fixed pitch below.
  BYTE family = FamilyByName(face);
  if (!family)
    family = FamilyByName(matched);
  // Any fixed-pitch result is reported as FF_MODERN, whatever family the name gave: a sans face
  // matched to a monospaced font gives FF_MODERN | FIXED_PITCH.
  if (family == FF_MODERN || spacing == FC_MONO || spacing == FC_CHARCELL)
    return FF_MODERN | FIXED_PITCH;
  // A family still unknown stays 0 and only VARIABLE_PITCH is set.
  return family | VARIABLE_PITCH;
}

// "DejaVuSans" as "DejaVu Sans": a space where a capital follows a small
// letter.
std::string SpacedAtCapitals(const std::string &name) {
  std::string spaced;
  // A space goes in only where a lower-case letter is followed by a capital, so runs of capitals
  // stay together: "PTSerif" stays "PTSerif".
  for (size_t i = 0; i < name.size(); ++i) {
    if (i && std::isupper(static_cast<unsigned char>(name[i])) &&
        std::islower(static_cast<unsigned char>(name[i - 1])))
      spaced += ' ';
    spaced += name[i];
  }
  return spaced;
}

// At most 31 characters, cut only between UTF-8 sequences.
std::string FitFaceName(std::string face) {
  // Counts UTF-16 code units, as the wide face name of a font record holds them. The lead byte
  // gives the sequence length, and a four-byte sequence counts as two units. Thirty ASCII
  // characters followed by an emoji reach 32 units, so the emoji is dropped.
  size_t units = 0, at = 0;
  while (at < face.size() && units < 31) {
    const unsigned char c = static_cast<unsigned char>(face[at]);
    const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    units += length == 4 ? 2 : 1;
    if (units > 31)
      break;
    at += length;
  }
  // min keeps the size in range when a final sequence's lead byte claims more bytes than remain.
  face.resize(std::min(at, face.size()));
  return face;
}

} // namespace

std::string FaceOfPostScriptName(const std::string &postscriptName) {
  // Subset fonts carry a tag before '+'. "ABCDEF+LiberationSerif-Bold" becomes
  // "LiberationSerif-Bold" with base "LiberationSerif", which the table maps to "Times New Roman".
  const size_t plus = postscriptName.find('+');
  const std::string name = plus == std::string::npos ? postscriptName : postscriptName.substr(plus + 1);
  const std::string base = name.substr(0, name.find('-'));
  const auto standIn = StandIns().find(base);
  if (standIn != StandIns().end())
    return standIn->second;
  // The full name is tried first because an installed font's PostScript name can carry the style
  // suffix; the base before '-' is the fallback.
  std::string known = FamilyOfInstalled(name);
  if (known.empty())
    known = FamilyOfInstalled(base);
  if (!known.empty())
    return FitFaceName(known);
  // A font that is not installed is named from its base split at capitals. A name starting with
  // '-' has an empty base, so the whole name is used.
  const std::string spaced = SpacedAtCapitals(base);
  return FitFaceName(spaced.empty() ? name : spaced);
}

const TPdfFaces::TFace &TPdfFaces::Of(const std::string &postscriptName) {
  const auto known = faces_.find(postscriptName);
  if (known != faces_.end())
    return known->second;
  TFace face;
  face.name = FaceOfPostScriptName(postscriptName);
  // Pitch and family come from the resolved face name, not the PostScript name. The returned
  // reference points into a std::map node, so it stays valid through later insertions.
  face.pitchAndFamily = PitchAndFamily(face.name);
  return faces_.emplace(postscriptName, face).first->second;
}

} // namespace ql::office
