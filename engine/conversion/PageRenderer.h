#pragma once
// Turns one printed page (an EMF page file) into the pieces of a web page:
// body lines, style rules, a heading for the contents and the page extent.
#include <cstdint>
#include <string>

#include "platform/gdi/WinGdiTypes.h"

class TStringList;
class TSpoolFile;
struct TEnumData;

// Copies of the conversion options the renderer acts on.
struct TRenderOptions {
  bool AddBorder = false;
  bool JoinText = false;
  bool TurnTextToImages2 = false;
  int32_t KernPercentage = 0;
  bool UseNetscapePalette = false;
  int32_t JPEGQuality = -1;
  int32_t ImageType = 1; // 0 PNG, 1 JPEG, 2 automatic
  bool CropPages = false;
  bool TurnTextToImages = false;
  bool SingleBackgroundImage = false;
};

// Renders one page. Appends to Body and StylesOut; sets Heading only when
// the heading comes from the page text (TocFromSpool false, TocMode 1 or 3).
// Result: 0, 500 (page cannot be sized), 501 (a list is missing), 502 (no
// page file), 503 (a replay failed). Other errors are raised, after every
// object of the call has been freed.
void RenderPage(TStringList *Body, TStringList *StylesOut, int32_t Page,
                const std::string &FolderName, const std::string &PageFile,
                const std::string &DocFolderPath, int32_t Border, int32_t Top, bool CropPages,
                RECT &CropRect, TSpoolFile *Job, std::string &Heading, bool TocFromSpool,
                const TRenderOptions &Options, bool FlatFolderStructure, int32_t NewWebPageEvery,
                bool FramesOrContents, const std::string &HtmlFilename,
                const std::string &HtmlExtension, int32_t PageWidth, int32_t TocMode,
                const std::string &PrefixCharacters, const std::string &PrefixSectionCharacters,
                int32_t &Result, POINT &Extent);
