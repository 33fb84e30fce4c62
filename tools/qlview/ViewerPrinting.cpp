/*
 * Prints a viewable file as one spooler job. PrintViewedFile checks the extension, opens the file
 * and starts a TPrintJob. A metafile is replayed as one page. Text is read whole, split by
 * LayOutTextPages into pages sized from the printer's resolution, and drawn in a 10-point fixed
 * font. The job is ended only if no step failed; otherwise the destructor aborts it.
 */
#include "tools/qlview/ViewerPrinting.h"

#include "platform/fs/HostPath.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiText.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/vcl/SysUtils.h"
#include "tools/qlprint/MetafilePage.h"

#include <fstream>
#include <sstream>

namespace {

bool IsMetafile(const std::string &fileName) {
  return SameText(ExtractFileExt(fileName), ".emf");
}

std::string HostName(const std::string &fileName) {
  return !fileName.empty() && fileName[0] == '/' ? fileName : ql::ToHostPath(fileName);
}

// A printer DC with a document open, ended or aborted when it goes.
class TPrintJob {
public:
  TPrintJob(const std::string &printer, const std::string &document)
      : dc_(CreateDCA("WINSPOOL", printer.c_str(), nullptr, nullptr)) {
    DOCINFOA info{sizeof(DOCINFOA), document.c_str(), nullptr, nullptr, 0};
    // If the DC or StartDoc fails, open_ stays false, so Dc() returns null and no document is
    // ended or aborted.
    open_ = dc_ && StartDocA(dc_, &info) > 0;
  }
  ~TPrintJob() {
    if (open_)
      AbortDoc(dc_);
    if (dc_)
      DeleteDC(dc_);
  }
  TPrintJob(const TPrintJob &) = delete;
  TPrintJob &operator=(const TPrintJob &) = delete;
  HDC Dc() const { return open_ ? dc_ : nullptr; }
  // open_ is cleared whatever EndDoc returns, so the destructor never aborts an ended job.
  bool Finish() {
    const bool ok = open_ && EndDoc(dc_) > 0;
    open_ = false;
    return ok;
  }

private:
  HDC dc_;
  bool open_ = false;
};

std::string PrintMetafile(TPrintJob &job, const std::string &fileName) {
  HENHMETAFILE page = GetEnhMetaFileA(fileName.c_str());
  if (!page)
    return fileName + " is not a readable enhanced metafile";
  const bool ok = PrintMetafilePage(job.Dc(), page);
  DeleteEnhMetaFile(page);
  return ok ? "" : "the page could not be printed";
}

std::string PrintText(TPrintJob &job, const std::string &text) {
  HDC dc = job.Dc();
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  // A negative height asks for character height in pixels: at 600 dpi, 10*600/72 = 83.
  HFONT font = CreateFontA(-(10 * dpi / 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                           FIXED_PITCH | FF_MODERN, "Courier New");
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  const int margin = dpi * 3 / 4;
  const int lineHeight = std::max(1, int(metrics.tmHeight + metrics.tmExternalLeading));
  const int columns = std::max(1, (GetDeviceCaps(dc, HORZRES) - 2 * margin) /
                                      std::max(1, int(metrics.tmAveCharWidth)));
  const int lines = std::max(1, (GetDeviceCaps(dc, VERTRES) - 2 * margin) / lineHeight);
  bool ok = true;
  for (const auto &page : LayOutTextPages(text, columns, lines)) {
    // Once a step fails, ok stays false and the remaining pages skip all spooler calls.
    ok = ok && StartPage(dc) > 0;
    // Each page starts with the font selected again, as a new page's DC does.
    SelectObject(dc, font);
    for (size_t i = 0; ok && i < page.size(); ++i)
      ok = page[i].empty() ||
           TextOutA(dc, margin, margin + int(i) * lineHeight, page[i].c_str(), int(page[i].size()));
    ok = ok && EndPage(dc) > 0;
  }
  SelectObject(dc, old);
  DeleteObject(font);
  return ok ? "" : "the text could not be printed";
}

} // namespace

std::vector<TTextPage> LayOutTextPages(const std::string &text, int columns, int linesPerPage) {
  std::vector<TTextPage> pages(1);
  std::string line;
  // Starts a new page first when the last one already holds linesPerPage lines.
  auto endLine = [&] {
    if (int(pages.back().size()) == linesPerPage)
      pages.emplace_back();
    pages.back().push_back(line);
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      endLine();
      continue;
    }
    // A form feed always opens a new page, so a leading one leaves the first page empty.
    if (c == '\f') {
      if (!line.empty())
        endLine();
      pages.emplace_back();
      continue;
    }
    if (int(line.size()) == columns)
      endLine();
    if (c == '\t')
      line.append(size_t(8 - line.size() % 8), ' ');
    else
      line += c;
    // Only a tab can overshoot: with 10 columns and 9 chars it pads to 16, keeping 10 and carrying
    // 6 spaces on.
    if (int(line.size()) > columns) {
      const std::string rest = line.substr(size_t(columns));
      line.resize(size_t(columns));
      endLine();
      line = rest;
    }
  }
  // An empty text yields one empty page.
  if (!line.empty())
    endLine();
  return pages;
}

std::string PrintViewedFile(const std::string &printer, const std::string &fileName) {
  if (!ViewerCanShow(fileName))
    return fileName + ": the viewer shows only metafiles and plain text";
  std::ifstream in(HostName(fileName), std::ios::binary);
  if (!in)
    return fileName + ": cannot be read";
  TPrintJob job(printer, ExtractFileName(fileName));
  if (!job.Dc())
    return "printer \"" + printer + "\" cannot print";
  std::string error;
  if (IsMetafile(fileName)) {
    error = PrintMetafile(job, fileName);
  } else {
    std::stringstream text;
    text << in.rdbuf();
    error = PrintText(job, text.str());
  }
  // On an earlier error, Finish is skipped and the destructor aborts the job.
  if (error.empty() && !job.Finish())
    error = "the job could not be finished";
  return error;
}
