#pragma once
// The fixed parts of every page of a converted document: the head of a web
// page, the top of its body with the page table and the navigation bar, the
// bottom with the logo and the bottom bar, and the frameset page. Each
// writer appends lines to a list that becomes a file later.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/conversion/ConvertOptions.h"

class TStringList;

// Where a web page stands among the document's web pages.
struct TWebPagePlace {
  int32_t Width = 0; // the widest printed page rendered so far
  // Link targets; empty where there is none.
  std::string FirstLink, PrevLink, NextLink, LastLink;
  std::string FolderName; // names the picture folder; empty with a flat structure
  int32_t WebPageNo = 0;  // 0 on the contents page
  int32_t WebPageCount = 0;
};

void WriteHtmlHead(TStringList *Lines, const std::string &Title);
// The navigation bar and the page table's start, as the options ask.
void WriteHtmlBodyTop(TStringList *Lines, const TConvertOptions &Options,
                      const TWebPagePlace &Place);
// The logo, the bottom bar and the end of the page.
void WriteHtmlBodyBottom(TStringList *Lines, const TConvertOptions &Options,
                         const TWebPagePlace &Place);
// Writes the frameset page file with AddFrames; 0, or 302 when the page
// cannot be written. Raises nothing.
int16_t WriteFramesetPage(bool AddFrames, const std::string &FileName, const std::string &Title,
                          const std::string &MainPage, const std::string &HtmlExtension);

// Saves a list as 8-bit lines, each followed by CR LF, with no byte-order
// mark; raises when the file cannot be created or written.
void SaveHtmlLines(const TStringList &Lines, const std::string &FileName);
// Text made safe between "<!-- " and " -->": no "--" and no '>' remain.
std::string EscapeHtmlComment(std::string_view text);
