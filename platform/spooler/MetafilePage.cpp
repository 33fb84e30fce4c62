/*
 * Prints an enhanced metafile as one page on paper matched to its frame. PlacePage turns the
 * header's frame into a device mode, starting from the printer's defaults and naming A4, Letter or
 * a custom size. PrintMetafilePage resets the DC to that mode, then plays the metafile between
 * StartPage and EndPage. MetafileFile owns a metafile loaded from a path.
 */
#include "platform/spooler/MetafilePage.h"

#include "platform/gdi/GdiDc.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/spooler/SpoolerInternal.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ql::spool {
namespace {

struct PagePlacement {
  DEVMODEA mode{};
  double width = 0, length = 0; // the frame, .1 mm
};

bool PlacePage(const std::string &printer, const ENHMETAHEADER &h, PagePlacement &page) {
  // rclFrame is in .01 mm, so dividing by 10 gives tenths: a frame of 21000 by 29700 becomes 2100
  // by 2970, which is A4 portrait.
  double w = std::fabs(double(h.rclFrame.right) - h.rclFrame.left) / 10.0;
  double l = std::fabs(double(h.rclFrame.bottom) - h.rclFrame.top) / 10.0;
  // A frame thinner than a millimetre (the picture of a line) still goes
  // on a sheet of one millimetre; only a frame without an area has none.
  if (!(w > 0 && l > 0))
    return false;
  // dmPaperWidth and dmPaperLength are shorts in tenths of a millimetre; a frame 5000 mm wide
  // (50000 tenths) scales by 0.6552 to 32760.
  const double fit = std::min({1.0, 32760.0 / w, 32760.0 / l});
  page.width = w * fit;
  page.length = l * fit;
  DEVMODEA &mode = page.mode;
  if (DocumentPropertiesA(nullptr, nullptr, const_cast<LPSTR>(printer.c_str()), &mode, nullptr,
                          DM_OUT_BUFFER) < 0)
    return false;
  // Sorting the two sides lets a landscape frame match a portrait sheet; the orientation still
  // follows the frame.
  const double across = std::min(page.width, page.length), down = std::max(page.width, page.length);
  const struct {
    short code;
    double w, l;
  } sheets[] = {{DMPAPER_A4, 2100, 2970}, {DMPAPER_LETTER, 2159, 2794}};
  mode.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
  mode.dmOrientation = page.width > page.length ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  mode.dmPaperWidth = mode.dmPaperLength = 0;
  for (const auto &sheet : sheets)
    if (std::fabs(sheet.w - across) <= 20 && std::fabs(sheet.l - down) <= 20) {
      mode.dmPaperSize = sheet.code;
      return true;
    }
  mode.dmPaperSize = DMPAPER_USER;
  // Rounded up to whole millimetres: 1234.5 tenths gives 1240.
  mode.dmPaperWidth = SHORT(std::ceil(across / 10) * 10);
  mode.dmPaperLength = SHORT(std::ceil(down / 10) * 10);
  return true;
}

} // namespace

PagePrinted PrintMetafilePage(HDC printer, HENHMETAFILE emf) {
  ENHMETAHEADER header{};
  GetEnhMetaFileHeader(emf, sizeof header, &header);
  PagePlacement page;
  if (!PlacePage(PrinterNameOfDc(printer), header, page))
    return PagePrinted::NoPrintableSize;
  if (!ResetDCA(printer, &page.mode))
    return PagePrinted::Failed;
  RECT place{0, 0, GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES)};
  if (page.mode.dmPaperSize == DMPAPER_USER) {
    // On a custom sheet the picture keeps its own size. Pixels per tenth of a millimetre is
    // dpi/254, so 2000 tenths at 600 dpi is 4724 pixels. On a standard sheet the picture fills the
    // printable area instead.
    const double perTenth = GetDeviceCaps(printer, LOGPIXELSX) / 254.0;
    place.right = std::max(1L, std::lround(page.width * perTenth));
    place.bottom = std::max(1L, std::lround(page.length * perTenth));
  }
  const bool ok =
      StartPage(printer) > 0 && PlayEnhMetaFile(printer, emf, &place) && EndPage(printer) > 0;
  return ok ? PagePrinted::Yes : PagePrinted::Failed;
}

MetafileFile::MetafileFile(const std::string &windowsPath)
    : emf_(GetEnhMetaFileA(windowsPath.c_str())) {}

MetafileFile::~MetafileFile() {
  if (emf_)
    DeleteEnhMetaFile(emf_);
}

} // namespace ql::spool
