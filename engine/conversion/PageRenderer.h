#pragma once
// Turns one printed page (an EMF page file) into the pieces of a web page:
// body lines, style rules, a heading for the contents and the page extent.
#include <cstdint>
#include <string>

#include "engine/conversion/ConvertOptions.h"
#include "engine/jobstore/ErrorCodes.h"
#include "platform/gdi/WinGdiTypes.h"

class TStringList;
class TSpoolFile;

// What the driver asks for one printed page.
struct TPageRequest {
  // The caller's lists: the renderer appends the page's body lines and its
  // style rules.
  TStringList *Body = nullptr;
  TStringList *StylesOut = nullptr;
  int32_t Page = 0;          // the printed page number, from 1
  std::string FolderName;    // the document folder's name
  std::string PageFile;      // the page's metafile
  std::string DocFolderPath; // the document folder, ending in a backslash
  int32_t Border = 0;        // left offset on the web page: 10 with AddBorder, else 0
  int32_t Top = 0;           // the page's vertical position on the web page
  RECT CropRect{};           // measured over every page; used with CropPages
  TSpoolFile *Job = nullptr; // the open job, for the page's annotation records
  bool TocFromSpool = false; // the contents come from the job's heading records
  const TConvertOptions *Options = nullptr; // the conversion's options; must be set
};

// The codes a page can end with.
inline constexpr TResultCode PageRendered = ERR_NONE;
inline constexpr TResultCode PageNotSized = ERR_FILE_TOO_LARGE;       // no page bitmap of its size
inline constexpr TResultCode PageListMissing = ERR_INTERNAL_LIST;     // Body or StylesOut absent
inline constexpr TResultCode PageFileMissing = ERR_INTERNAL_METAFILE; // no page file
inline constexpr TResultCode PageReplayFailed =
    ERR_INTERNAL_MEMORY; // a replay of the metafile failed

// What the page gave.
struct TPageResult {
  TResultCode Code = PageRendered;
  POINT Extent{}; // the rendered page's width and height in pixels
  // Set only when the heading comes from the page text (TocFromSpool false,
  // contents mode 1 or 3); otherwise left as the caller passed it.
  std::string Heading;
};

// Renders one page. Nothing is appended to the lists when the code is
// PageNotSized, PageListMissing or PageFileMissing. Other errors are
// raised, after every object of the call has been freed.
void RenderPage(const TPageRequest &Request, TPageResult &Result);
