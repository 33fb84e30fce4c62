#pragma once
// The rendering context of one page: what the two replays of the page's
// metafile, the text layout, the font classes and the pictures share.
#include <cstdint>
#include <string>
#include <vector>

#include "common/TextOutRecord.h"
#include "engine/conversion/ConvertOptions.h"
#include "platform/base/WinTypes.h"

class TBitmap;
class TFontManager;
class TFontMapper;

// A hyperlink annotation of the page, decoded from its job-file record.
// Text and Length are consumed as runs are tied to the link.
struct THyperlinkEntry {
  std::string Text;
  int32_t Page = 0;
  RECT Rect{};
  int32_t TargetPage = 0;
  std::string Address;
  std::string SubAddress;
  int32_t Length = 0;
};

// One text output of the printer driver, decoded from its job-file record.
struct TDriverTextEntry {
  int32_t X = 0;
  int32_t Y = 0;
  std::string Text;
  int32_t Width = 0; // page units
  int32_t Flags = 0;
  std::string FaceName;
  bool Used = false;
};

// A picture region registered in the second replay (page-bitmap pixels).
struct TImageRegion {
  int32_t RecordIndex = 0;
  int32_t LineIndex = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// Where a replay is: the record being played and the text run being
// captured. Made anew for each page; RecordIndex restarts with each pass.
struct TPassState {
  int32_t RecordIndex = 0;
  bool FirstPass = true;
  std::string CurFace;
  float CurHeight = 0;
  uint8_t CurStyle = 0;
  // The glyph indices of the run being captured when its record carries
  // glyphs, one per character of its text; empty for character text.
  std::vector<uint16_t> CurGlyphs;
  // The characters of the run being captured when its record holds 16-bit
  // text (see TTextOut::Chars); empty for 8-bit text.
  std::u32string CurChars;
};

// What the page collects over both passes and hands to the caller: body
// lines and style rules, and on the way there its text runs, picture
// regions and the text of runs played as graphics.
struct TPageOutput {
  std::vector<std::string> Lines;
  std::vector<std::string> PageStyles;
  std::vector<TTextOut> Runs;
  std::vector<TImageRegion> ImageRegions;
  // The records the first pass took out of the background, in order.
  std::vector<int32_t> TakenRecords;
  std::string AltText;
  // The character of each byte of AltText (see TTextOut::Chars).
  std::u32string AltChars;
};

// The rendering context of one page: the conversion's options, the page's
// own setting (where it goes, what it is drawn with, its annotation
// records), the pass state and the output. The objects it points to
// (bitmaps, font manager and mapper) belong to the RenderPage call that
// made them and are freed by it on every path.
struct TEnumData {
  TConvertOptions Options;

  int32_t Page = 0;
  TBitmap *MeasureBitmap = nullptr;
  TBitmap *PageBitmap = nullptr;
  int32_t BitmapWidth = 0; // size of the page bitmap
  int32_t BitmapHeight = 0;
  std::string FilesPrefix;
  std::string FilesUrl;
  std::string DocFolder;
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  RECT CropRect{};
  TFontManager *FontManager = nullptr;
  TFontMapper *FontMapper = nullptr;
  // From the page's annotation records.
  bool DriverText = false;
  float ScaleX = 1;
  float ScaleY = 1;
  std::vector<TDriverTextEntry> DriverRuns;
  int32_t LookAhead = 0;
  std::vector<THyperlinkEntry> Links;

  TPassState Pass;
  TPageOutput Out;
};
