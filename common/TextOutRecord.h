#pragma once
// One captured text run of a printed page and the font of a run as the
// page's style sheet sees it. Shared by the page renderer, the text layout,
// the font classes and the heading search.
#include <cstdint>
#include <string>

// One text run: where it stood on the page (web-page pixels), its font and
// its characters, plus the links the layout makes between runs of a line.
struct TTextOut {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Baseline = 0; // Top + ascent; 0 when the metrics could not be read
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool Joined = false;     // belongs to the line of an earlier run
  bool Chained = false;    // only the (switched off) chaining pass sets it
  int32_t NextOnLine = 0;  // next run of the same line, 0 for none
  int32_t NextLine = 0;    // only the (switched off) chaining pass sets it
  int32_t RecordIndex = 0; // metafile record that produced the run
  float Height = 0;        // character height in device pixels, >= 0
  uint8_t Style = 0;       // 1 bold, 2 italic, 4 underline
  std::string Face;
  std::string Colour; // six upper-case hex digits, red green blue
  std::string Text;   // 8-bit characters (Windows-1252)
  // For 16-bit text, the character each byte of Text stands for, one per
  // byte (0 for the second half of a surrogate pair); empty otherwise. A
  // character the code page cannot hold is '?' in Text and kept here.
  std::u32string Chars;
  bool Raised = false;
  uint8_t PitchAndFamily = 0;
  uint8_t CharSet = 0;
  int32_t LinkIndex = -1; // index into the page's hyperlinks, -1 for none
};

// Style bits of TTextOut::Style.
constexpr uint8_t RunStyleBold = 1;
constexpr uint8_t RunStyleItalic = 2;
constexpr uint8_t RunStyleUnderline = 4;

// Generic font families, as bits of TFontDescriptor::Generic (member k is 1 << k).
enum TGenericFamily : uint8_t {
  gfNone = 0,
  gfSerif = 1,
  gfSansSerif = 2,
  gfCursive = 3,
  gfFantasy = 4,
  gfMonospace = 5,
};
constexpr uint8_t GenericBit(int kind) {
  return static_cast<uint8_t>(1u << kind);
}

// The font of a run for the style sheet; a field holding the value in the
// comment is "not set".
struct TFontDescriptor {
  uint8_t Style = 0;   // 0 not set, 1 normal, 2 italic, 3 oblique
  uint8_t Weight = 0;  // 0 not set, 1 normal, 2 bold
  int32_t Size = -1;   // pixels; -1 not set
  std::string Family;  // font-family list; empty not set
  uint8_t Generic = 0; // set of TGenericFamily bits; empty not set
  std::string Colour;  // six hex digits; empty not set

  friend bool operator==(const TFontDescriptor &, const TFontDescriptor &) = default;
};

// The default descriptor: normal style and weight, size 0, black.
inline TFontDescriptor ResetFontDescriptor() {
  TFontDescriptor d;
  d.Style = 1;
  d.Weight = 1;
  d.Size = 0;
  d.Colour = "000000";
  return d;
}
