#pragma once
// The contents page built alongside the web pages: its head, one entry per
// web page or heading, and at the end either the contents frame of a
// frameset or the document's index page with the navigation bar.
#include <cstdint>
#include <string>

#include "engine/conversion/ConvertOptions.h"
#include "platform/vcl/Classes.h"

class IQLServer;
class TSpoolFile;

// What the contents page's end needs of the finished conversion.
struct TContentsEnd {
  std::string DocFolder;  // without a trailing backslash
  std::string Title;      // the frameset's title
  std::string FolderName; // for picture references; empty with a flat structure
  int32_t MaxWidth = 0;
  int32_t WebPageCount = 0;
  bool WebPageBegun = false;
  const TConvertOptions *Options = nullptr; // the navigation bar's settings
};

class TTableOfContents {
public:
  TTableOfContents(IQLServer *server, bool addFrames, std::string htmlFilename,
                   std::string htmlExtension);

  void Start();
  // One entry for web page W: the heading, or "Page W" when it is empty or
  // the mode is 2 (the heading is changed to that text).
  void AddPageEntry(std::string &heading, int32_t webPage, int32_t tocMode);
  // The heading records of printed page n, in the order they were added.
  void AddTocEntriesFromSpool(TSpoolFile &job, int32_t page, int32_t webPage);
  // Entries from a text of CR LF separated heading lines; a line after a
  // double CR LF is a section.
  void AddTocEntriesFromHeadings(const std::string &headings, int32_t page, int32_t webPage);
  // Frameset page, then the contents page or the index page. Raises when a
  // page cannot be saved; a frameset page that fails ends it quietly.
  void Finish(const TContentsEnd &end);

  const TStringList &Lines() const { return FLines; }

private:
  std::string Target() const;
  std::string Href(int32_t webPage) const;
  void AddSection(int32_t page, int32_t webPage, const std::string &text);
  void AddHeading(int32_t webPage, const std::string &text);

  IQLServer *FServer;
  bool FAddFrames;
  std::string FHtmlFilename, FHtmlExtension;
  TStringList FLines;
  int FInsertPos = 0;
};
