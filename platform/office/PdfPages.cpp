/*
 * Opens a PDF file through the PDF library, reports its page count and records one page at a time
 * as an enhanced metafile, letting the library draw the page through TPdfGdiOutput onto the
 * metafile's DC. The library is set up once per process before any document is opened. A file that
 * does not read leaves no document, so Count is 0 and Record gives null. Record sizes the frame
 * from the page's media box in 0.01 mm units and maps logical units onto the reference device so
 * that one logical unit is 0.01 mm.
 */
#include "platform/office/PdfPages.h"

#include "platform/gdi/Gdi.h"
#include "platform/office/PdfGdiOutput.h"

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <goo/GooString.h>

#include <cmath>
#include <mutex>

namespace ql::office {

namespace {

// The PDF library's settings are made once a process; its messages about
// damaged files are not shown (such a file gives no pages, or fewer).
void StartPdfLibrary() {
  // call_once keeps the setup to one run even when several threads open documents at once; an
  // existing globalParams is left as it is.
  static std::once_flag started;
  std::call_once(started, [] {
    if (!globalParams)
      globalParams = std::make_unique<GlobalParams>();
    setErrorCallback([](ErrorCategory, Goffset, const char *) {});
  });
}

constexpr double kPointsPerInch = 72.0;

} // namespace

TPdfPages::TPdfPages(const std::string &hostPath) {
  StartPdfLibrary();
  doc_ = std::make_unique<PDFDoc>(std::make_unique<GooString>(hostPath));
  if (!doc_->isOk())
    doc_.reset();
}

TPdfPages::~TPdfPages() = default;

int TPdfPages::Count() const {
  return doc_ ? doc_->getNumPages() : 0;
}

HENHMETAFILE TPdfPages::Record(int page, TPdfFaces &faces) const {
  if (page < 1 || page > Count())
    return nullptr;
  // Points to 0.01 mm: 2540 / 72 is about 35.28, so a 595 pt wide page becomes about 20,990 units,
  // or 209.9 mm.
  const double scale = TPdfGdiOutput::kUnitsPerInch / kPointsPerInch;
  double width = doc_->getPageMediaWidth(page) * scale;
  double height = doc_->getPageMediaHeight(page) * scale;
  // A quarter or three-quarter turn lays the page on its side, so its width and height trade
  // places.
  if (doc_->getPageRotate(page) % 180 != 0)
    std::swap(width, height);
  // The comparisons are negated so that a NaN size fails them too and gives null.
  if (!(width >= 1 && height >= 1 && width < 1e8 && height < 1e8))
    return nullptr;
  const LONG w = std::lround(width), h = std::lround(height);
  const RECT frame{0, 0, w, h};
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  if (!dc)
    return nullptr;
  // Logical units of 0.01 mm, y downwards, onto the reference device.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, w, h, nullptr);
  // Device pixels per 0.01 mm: pixels across the reference device over its width in millimetres
  // times 100.
  const double perUnitX = GetDeviceCaps(dc, HORZRES) / (GetDeviceCaps(dc, HORZSIZE) * 100.0);
  const double perUnitY = GetDeviceCaps(dc, VERTRES) / (GetDeviceCaps(dc, VERTSIZE) * 100.0);
  // Each extent is at least 1, since a zero viewport extent would break the mapping.
  SetViewportExtEx(dc, std::max(1L, std::lround(w * perUnitX)),
                   std::max(1L, std::lround(h * perUnitY)), nullptr);
  {
    // The output object lives in its own block so that its destructor runs before the metafile is
    // closed.
    TPdfGdiOutput out(dc, faces);
    // Drawing at 2,540 dots an inch makes one library pixel one logical unit; the media box is
    // used without cropping, in printing mode.
    doc_->displayPage(&out, page, TPdfGdiOutput::kUnitsPerInch, TPdfGdiOutput::kUnitsPerInch, 0,
                      true, false, true);
  }
  return CloseEnhMetaFile(dc);
}

} // namespace ql::office
