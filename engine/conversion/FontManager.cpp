/*
 * Turns the fonts of text runs into numbered per-page CSS classes. GetFontClass stores a base run
 * in full as Base, with its family lower-cased and its colour upper-cased, and cuts any other run
 * down to the fields that differ from Base. Matches looks for an equal stored descriptor, judged
 * against the current Base, and Add appends a new one. WriteFontStyle writes the rule of an index
 * using the current Page, which must still be the Page the class name was made with.
 */
#include "engine/conversion/FontManager.h"

#include "common/TextHelpers.h"
#include "engine/conversion/FontMapper.h"
#include "engine/conversion/FontMapperFamilyNames.h"
#include "engine/conversion/PageRendererContext.h"
#include "common/Rounding.h"

namespace {

constexpr size_t InitialClasses = 100;
constexpr size_t GrowBy = 9;

const char *const StyleNames[] = {"", "normal", "italic", "oblique"};
const char *const WeightNames[] = {"", "normal", "bold"};

std::string AsciiUpperText(const std::string &s) {
  std::string u = s;
  for (char &c : u)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Comma-separated names of each kind from serif to monospace whose bit is set in generic, in kind
// order; empty when no bit is set.
std::string GenericList(uint8_t generic) {
  std::string g;
  for (int k = gfSerif; k <= gfMonospace; ++k) {
    if ((generic & GenericBit(k)) == 0)
      continue;
    if (!g.empty())
      g += ",";
    g += GenericFamilyName(k);
  }
  return g;
}

} // namespace

TFontManager::TFontManager() : Base(ResetFontDescriptor()), Classes(InitialClasses) {}

void TFontManager::ResetBaseFont() {
  Base = ResetFontDescriptor();
}

std::string TFontManager::GetFontClass(bool isBase, const TFontDescriptor &font) {
  TFontDescriptor d;
  if (isBase) {
    Base = font;
    Base.Family = AsciiLowerText(font.Family);
    Base.Colour = AsciiUpperText(font.Colour);
    d = Base;
  } else {
    if (font.Style != Base.Style)
      d.Style = font.Style;
    if (font.Weight != Base.Weight)
      d.Weight = font.Weight;
    if (font.Size != Base.Size)
      d.Size = font.Size;
    if (font.Generic != Base.Generic)
      d.Generic = font.Generic;
    std::string family = AsciiLowerText(font.Family);
    if (family != Base.Family)
      d.Family = family;
    std::string colour = AsciiUpperText(font.Colour);
    if (colour != Base.Colour)
      d.Colour = colour;
  }
  if (d == TFontDescriptor{})
    return {};
  const std::string suffix = "p" + std::to_string(Page);
  // Linear search: the first stored descriptor that matches wins, so equal differences on
  // different lines share one index.
  for (int32_t i = 0; i < ClassCount; ++i) {
    if (Matches(d, Classes[static_cast<size_t>(i)]))
      return "ft" + std::to_string(i) + suffix;
  }
  Add(d);
  return "ft" + std::to_string(ClassCount - 1) + suffix;
}

// A field set in d must equal the same field of e; a field left unset in d matches only when e
// also leaves it unset or holds the value of the current Base.
bool TFontManager::Matches(const TFontDescriptor &d, const TFontDescriptor &e) const {
  const TFontDescriptor unset;
  auto field = [](bool setInD, bool same, bool unsetInE, bool eIsBase) {
    return setInD ? same : (unsetInE || eIsBase);
  };
  return field(d.Style != unset.Style, d.Style == e.Style, e.Style == unset.Style,
               e.Style == Base.Style) &&
         field(d.Weight != unset.Weight, d.Weight == e.Weight, e.Weight == unset.Weight,
               e.Weight == Base.Weight) &&
         field(d.Size != unset.Size, d.Size == e.Size, e.Size == unset.Size, e.Size == Base.Size) &&
         field(!d.Family.empty(), d.Family == e.Family, e.Family.empty(),
               e.Family == Base.Family) &&
         field(d.Generic != unset.Generic, d.Generic == e.Generic, e.Generic == unset.Generic,
               e.Generic == Base.Generic) &&
         field(!d.Colour.empty(), d.Colour == e.Colour, e.Colour.empty(), e.Colour == Base.Colour);
}

void TFontManager::Add(const TFontDescriptor &d) {
  // Grows by GrowBy once only two free slots remain: with 100 slots, adding at ClassCount 98 first
  // resizes the table to 109.
  if (static_cast<size_t>(ClassCount) + 2 == Classes.size())
    Classes.resize(Classes.size() + GrowBy);
  if (static_cast<size_t>(ClassCount) >= Classes.size())
    Classes.resize(static_cast<size_t>(ClassCount) + GrowBy);
  Classes[static_cast<size_t>(ClassCount)] = d;
  ++ClassCount;
}

std::string TFontManager::WriteFontStyle(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= Classes.size())
    return {};
  const TFontDescriptor &e = Classes[static_cast<size_t>(index)];
  // Family names come from the document and the mapping file: only plain
  // names reach the style block.
  const std::string family = SanitizeFontFamilyList(e.Family);
  const std::string g = GenericList(e.Generic);
  std::string f;
  if (!family.empty() || !g.empty())
    f = "font-family:" + family + (!family.empty() && !g.empty() ? "," : "") + g + ";";
  // The rule is written in the order style, weight, size, family, colour, and the selector carries
  // the same "p" + Page suffix as GetFontClass.
  std::string rule = " .ft" + std::to_string(index) + "p" + std::to_string(Page) + "{";
  if (e.Style >= 1 && e.Style <= 3)
    rule += std::string("font-style:") + StyleNames[e.Style] + ";";
  if (e.Weight >= 1 && e.Weight <= 2)
    rule += std::string("font-weight:") + WeightNames[e.Weight] + ";";
  if (e.Size != -1)
    rule += "font-size:" + std::to_string(e.Size) + "px;";
  rule += f;
  // The colour is written only as six hex digits, whatever the run held.
  if (!e.Colour.empty()) {
    // Example: a run colour "#ff0000" was stored as "#FF0000"; the '#' is dropped here and
    // "color:#FF0000;" is written. Lower-case digits would be lost, which the upper-casing in
    // GetFontClass prevents.
    std::string hex;
    for (char c : e.Colour)
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))
        hex += c;
    if (hex.size() == 6)
      rule += "color:#" + hex + ";";
  }
  rule += "}";
  return rule;
}

TFontDescriptor RunFontDescriptor(const TTextOut &run, const TEnumData &context) {
  TFontDescriptor d;
  // Style and weight are always 1 or 2 here, indices into StyleNames and WeightNames; the height
  // is rounded half to even, so 12.5 gives 12 and 13.5 gives 14.
  d.Style = (run.Style & RunStyleItalic) ? 2 : 1;
  d.Weight = (run.Style & RunStyleBold) ? 2 : 1;
  d.Size = RoundHalfEven(run.Height);
  d.Family = run.Face;
  d.Generic = 0;
  d.Colour = run.Colour;
  if (context.FontMapper == nullptr)
    return d;
  return context.FontMapper->MapFont(run, d);
}
