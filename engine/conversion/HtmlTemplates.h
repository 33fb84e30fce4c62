#pragma once
// The fixed parts of every page of a converted document: the head of a web
// page, the top of its body with the page table and the navigation bar, the
// bottom with the logo and the bottom bar, and the frameset page. Each
// writer appends lines to a list that becomes a file later.
#include <cstdint>
#include <string>
#include <string_view>

class TStringList;

void WriteHtmlHead(TStringList *Lines, const std::string &Title);
void WriteHtmlBodyTop(TStringList *Lines, int32_t Wd, const std::string &FirstLink,
                      const std::string &PrevLink, const std::string &NextLink,
                      const std::string &LastLink, const std::string &HtmlFilename,
                      const std::string &HtmlExtension, const std::string &FolderName,
                      int32_t WebPageNo, int32_t WebPageCount, bool AddNavBarBottom,
                      bool AddNavBarTop, bool AddHomeLink, bool AddPageNumbers, bool AddBorder,
                      const std::string &HomeURL, bool AddFrames, int32_t BuildTableOfContents);
void WriteHtmlBodyBottom(TStringList *Lines, int32_t Wd, const std::string &PrevLink,
                         const std::string &NextLink, const std::string &FolderName,
                         bool AddNavBarBottom, bool AddLogo);
// Writes the frameset page file with AddFrames; 0, or 302 when the page
// cannot be written. Raises nothing.
int16_t WriteFramesetPage(bool AddFrames, const std::string &FileName, const std::string &Title,
                          const std::string &MainPage, const std::string &HtmlExtension);

// Saves a list as 8-bit lines, each followed by CR LF, with no byte-order
// mark; raises when the file cannot be created or written.
void SaveHtmlLines(const TStringList &Lines, const std::string &FileName);
// Text made safe between "<!-- " and " -->": no "--" and no '>' remain.
std::string EscapeHtmlComment(std::string_view text);
