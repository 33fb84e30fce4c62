#pragma once
// The rendering context of one page: what the two replays of the page's
// metafile, the text layout, the font classes and the pictures share.
#include <cstdint>
#include <string>
#include <vector>

#include "common/TextOutRecord.h"
#include "engine/conversion/PageRenderer.h"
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

// The objects it points to (bitmaps, font manager and mapper) belong to
// the RenderPage call that made them and are freed by it on every path.
struct TEnumData {
  std::vector<std::string> Lines;
  std::vector<std::string> PageStyles;
  int32_t RecordIndex = 0;
  bool FirstPass = true;
  TBitmap *MeasureBitmap = nullptr;
  TBitmap *PageBitmap = nullptr;
  int32_t BitmapWidth = 0; // size of the page bitmap
  int32_t BitmapHeight = 0;
  std::string FilesPrefix;
  std::string FilesUrl;
  int32_t Page = 0;
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  std::vector<TTextOut> Runs; // RunCount is Runs.size()
  std::string DocFolder;
  std::vector<TImageRegion> ImageRegions;
  std::string CurFace;
  float CurHeight = 0;
  uint8_t CurStyle = 0;
  // The glyph indices of the run being captured when its record carries
  // glyphs, one per character of its text; empty for character text.
  std::vector<uint16_t> CurGlyphs;
  // The characters of the run being captured when its record holds 16-bit
  // text (see TTextOut::Chars); empty for 8-bit text.
  std::u32string CurChars;
  TFontManager *FontManager = nullptr;
  TFontMapper *FontMapper = nullptr;
  std::string AltText;
  RECT CropRect{};
  bool DriverText = false;
  float ScaleX = 1;
  float ScaleY = 1;
  std::vector<TDriverTextEntry> DriverRuns;
  int32_t LookAhead = 0;
  TRenderOptions Options;
  std::vector<THyperlinkEntry> Links;
  int32_t NewWebPageEvery = 1;
  bool FramesOrContents = false;
  std::string HtmlFilename;
  std::string HtmlExtension;
  int32_t TocMode = 0;
  std::string PrefixCharacters;
  std::string PrefixSectionCharacters;

  int32_t RunCount() const { return static_cast<int32_t>(Runs.size()); }
};
