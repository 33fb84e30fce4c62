/*
 * Builds the contents page of a converted document as HTML lines in FLines and saves it. Start
 * writes the head and then either a frame-style body or, without frames, a font opening whose
 * position it records for later insertion. AddPageEntry, AddSection and AddHeading each add one
 * linked line, fed either by heading records from the job file or by a CRLF-separated heading
 * string. Finish writes the frameset page, closes the body and saves the lines; when frames are
 * off, it first inserts the navigation styles and body top at the recorded position. Start must
 * run before any entry, and Finish must run last.
 */
#include "engine/conversion/TableOfContents.h"

#include "common/QLServerTypeLib.h"
#include "common/TextHelpers.h"
#include "common/UGlobal.h"
#include "engine/conversion/HtmlTemplates.h"
#include "engine/conversion/TextEscaping.h"
#include "engine/jobstore/RecordText.h"
#include "engine/jobstore/SpoolDefs.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/base/ByteView.h"
#include "platform/base/WinNls.h"
#include "platform/com/OleErrors.h"

#include <cstring>
#include <vector>

namespace {

// The record holds the document's own characters (a leading link marker
// aside); the page is HTML, characters outside the code page as references.
std::string HeadingHtml(std::string text) {
  // Non-UTF-8 text is handled as single bytes; UTF-8 text is walked by character so that
  // characters outside the code page can be kept.
  if (!IsUtf8RecordText(text)) {
    if (!text.empty() && text[0] == '^')
      text.erase(0, 1);
    return EscapeHtmlText(StripControlChars(text));
  }
  std::u32string chars = RecordTextChars(text);
  if (!chars.empty() && chars[0] == U'^')
    chars.erase(0, 1);
  std::u32string kept;
  std::string bytes;
  for (char32_t c : chars) {
    // Control characters are dropped from both strings.
    if (c < 32)
      continue;
    const int byte = ql::UnicodeToCp1252(c);
    // bytes holds the code-page byte, or '?', while kept holds the real character, one for one, so
    // the two stay aligned.
    bytes += byte >= 0 ? char(byte) : '?';
    kept += c;
  }
  return EscapeHtmlAttribute(bytes, kept);
}

} // namespace

TTableOfContents::TTableOfContents(IQLServer *server, bool addFrames, std::string htmlFilename,
                                   std::string htmlExtension)
    : FServer(server), FAddFrames(addFrames), FHtmlFilename(std::move(htmlFilename)),
      FHtmlExtension(std::move(htmlExtension)) {}

std::string TTableOfContents::Target() const {
  return FAddFrames ? " target=\"main\"" : "";
}

std::string TTableOfContents::Href(int32_t webPage) const {
  // e.g. filename "page", extension ".htm" and web page 3 give "page3.htm" in quotes, followed by
  // the main target when frames are on.
  return "\"" + FHtmlFilename + std::to_string(webPage) + FHtmlExtension + "\"" + Target();
}

void TTableOfContents::Start() {
  FLines.Add("<!doctype HTML public \"-//W3C//DTD HTML 4.0 Transitional//EN\">");
  FLines.Add("<html>");
  FLines.Add("<head>");
  FLines.Add("<title>Contents</title>");
  FLines.Add("<meta http-equiv=content-type content=text/html;charset=iso-8859-1>");
  FLines.Add("<meta name=\"Generator\" content=\"" + EscapeHtmlAttribute(GetAppName()) + "\">");
  if (FAddFrames) {
    for (const char *line :
         {"</head>", "<body bgcolor=\"#cccccc\">", "", "<style type=\"text/css\">", "<!--",
          "A:link {text-decoration: underline; color: #000000}",
          "A:visited {text-decoration: underline; color: #000000}",
          "A:hover {text-decoration: none; color: #FF0000}",
          "A:active {text-decoration: none; color: #FF0000}",
          "P {font-family:verdana,arial,serif; font-size:11px}", "-->", "</style>", "", "<p>"})
      FLines.Add(line);
    return;
  }
  // Set only without frames; Finish reads it only on that path.
  FInsertPos = FLines.Count();
  FLines.Add("<font face=\"arial,sans-serif\" size=\"-1\"><BR><BR><BR>");
}

void TTableOfContents::AddPageEntry(std::string &heading, int32_t webPage, int32_t tocMode) {
  // Mode 2 always shows the page number. The heading is replaced in place, so the caller sees the
  // text actually used.
  if (heading.empty() || tocMode == 2)
    heading = "Page " + std::to_string(webPage);
  FLines.Add("<nobr><a href=" + Href(webPage) + ">" + heading + "</a></nobr><br>");
}

void TTableOfContents::AddSection(int32_t page, int32_t webPage, const std::string &text) {
  FLines.Add("<p><nobr><a href=" + Href(webPage) + "><B>" + std::to_string(page) + " - " + text +
             "</B></a></nobr><br>");
}

void TTableOfContents::AddHeading(int32_t webPage, const std::string &text) {
  FLines.Add("<nobr> &nbsp;&nbsp; <a href=" + Href(webPage) + ">" + text + "</a></nobr><br>");
}

void TTableOfContents::AddTocEntriesFromSpool(TSpoolFile &job, int32_t page, int32_t webPage) {
  // A page past the job's end adds nothing.
  if (page > job.PageCount())
    return;
  const std::int32_t headingSize = RecordKindSize(rkHeading);
  // Records are walked from last to first, so the entries appear in reverse of their stored order.
  for (int32_t i = job.RecordCount(page) - 1; i >= 0; --i) {
    std::vector<BYTE> data;
    if (job.ReadRecord(page, i, data) != rkHeading)
      continue;
    // A record of another size is not a heading record as stored.
    if (std::int32_t(data.size()) != headingSize)
      continue;
    THeadingRecord record;
    // A record that belongs to another page is skipped.
    if (!ql::ByteView(data.data(), data.size()).Copy(0, record) || record.Page != page)
      continue;
    const std::string text = HeadingHtml(FieldText(record.Text, sizeof record.Text));
    if (text.empty())
      continue;
    LONG level = 0;
    // The level is requested for each record, and OleCheck raises a failed call. A level of 0
    // makes every entry a plain heading.
    OleCheck(FServer->get_WordHeadingLevel(&level));
    if (level != 0 && level == record.Level)
      AddSection(page, webPage, text);
    else
      AddHeading(webPage, text);
  }
}

void TTableOfContents::AddTocEntriesFromHeadings(const std::string &headings, int32_t page,
                                                 int32_t webPage) {
  std::string s = headings;
  // Each entry follows a CRLF, and a blank line before an entry makes it a section; e.g.
  // "\r\nIntro\r\n\r\nPart" gives the heading Intro and then the section Part. A string with no
  // CRLF at all is one heading.
  while (!s.empty()) {
    size_t crlf = s.find("\r\n");
    if (crlf != std::string::npos)
      s.erase(0, crlf + 2);
    bool section = false;
    if (s.compare(0, 2, "\r\n") == 0) {
      section = true;
      s.erase(0, 2);
    }
    size_t end = s.find("\r\n");
    std::string line = s.substr(0, end);
    // The rest keeps its leading CRLF, which the next round removes.
    s = end == std::string::npos ? std::string() : s.substr(end);
    if (line.empty())
      continue;
    if (section)
      AddSection(page, webPage, line);
    else
      AddHeading(webPage, line);
  }
}

void TTableOfContents::Finish(const TContentsEnd &end) {
  // A non-zero result from the frameset page stops here, and nothing is saved.
  if (WriteFramesetPage(FAddFrames, end.DocFolder + "\\" + FHtmlFilename + FHtmlExtension,
                        end.Title, FHtmlFilename + "1" + FHtmlExtension, FHtmlExtension) != 0)
    return;
  FLines.Add("</font>");
  FLines.Add("");
  FLines.Add("</body>");
  FLines.Add("</html>");
  if (FAddFrames) {
    SaveHtmlLines(FLines, end.DocFolder + "\\contents" + FHtmlExtension);
    return;
  }
  // The nullptr slot in styles becomes the .nbe rule built from this width; e.g. 800 gives
  // left:800px.
  const std::string width = std::to_string(end.MaxWidth);
  const char *styles[] = {"<STYLE TYPE=\"text/css\">",
                          "<!--",
                          " /* Navigation Styles */",
                          " .styleNavBarTop{position:absolute;left:0px;top:2px}",
                          " .nb{position:absolute;left:0px;top:0px}",
                          nullptr,
                          "-->",
                          "</STYLE>"};
  // The styles go in at the position Start recorded, and the body top goes right after them, both
  // ahead of the entries.
  int pos = FInsertPos;
  for (const char *line : styles)
    FLines.Insert(pos++, line ? std::string(line)
                              : " .nbe{position:absolute;left:" + width + "px;top:0px}");
  TStringList top;
  // A link to the last web page is given only when there is more than one web page and web pages
  // were begun.
  std::string last = end.WebPageCount > 1 && end.WebPageBegun
                         ? "./" + FHtmlFilename + std::to_string(end.WebPageCount) + FHtmlExtension
                         : std::string();
  // The contents page has no page numbers and no border of its own.
  TConvertOptions options = *end.Options;
  options.AddPageNumbers = false;
  options.AddBorder = false;
  options.AddFrames = false;
  TWebPagePlace place;
  place.Width = end.MaxWidth;
  place.NextLink = "./" + FHtmlFilename + "1" + FHtmlExtension;
  place.LastLink = last;
  place.FolderName = end.FolderName;
  WriteHtmlBodyTop(&top, options, place);
  for (int i = 0; i < top.Count(); ++i)
    FLines.Insert(pos++, top[i]);
  SaveHtmlLines(FLines, end.DocFolder + "\\" + FHtmlFilename + FHtmlExtension);
}
