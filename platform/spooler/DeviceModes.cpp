/*
 * Builds the virtual printer's default device mode, copies a device mode's stated fields into
 * another, and works out the paper a device mode describes, in tenths of a millimetre.
 */
#include "platform/spooler/DeviceModes.h"

#include <cstring>
#include <utility>

namespace ql::spool {

DEVMODEA DefaultDevMode(const std::string &printer) {
  DEVMODEA mode{};
  // At most CCHDEVICENAME - 1 characters are copied, so the zeroed last byte always ends the name;
  // longer names are cut off.
  std::strncpy(reinterpret_cast<char *>(mode.dmDeviceName), printer.c_str(), CCHDEVICENAME - 1);
  mode.dmSpecVersion = 0x0401;
  mode.dmSize = sizeof(DEVMODEA);
  mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  mode.dmOrientation = DMORIENT_PORTRAIT;
  mode.dmPaperSize = DMPAPER_A4;
  mode.dmCopies = 1;
  return mode;
}

void MergeDevMode(DEVMODEA &base, const DEVMODEA &mode) {
  if (mode.dmFields & DM_ORIENTATION)
    base.dmOrientation = mode.dmOrientation;
  if (mode.dmFields & DM_PAPERSIZE)
    base.dmPaperSize = mode.dmPaperSize;
  if (mode.dmFields & DM_PAPERLENGTH)
    base.dmPaperLength = mode.dmPaperLength;
  if (mode.dmFields & DM_PAPERWIDTH)
    base.dmPaperWidth = mode.dmPaperWidth;
  if (mode.dmFields & DM_COPIES)
    base.dmCopies = mode.dmCopies;
  // Only the five fields merged above gain their bits; other bits in mode are ignored.
  base.dmFields |=
      mode.dmFields & (DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES);
}

SIZE PaperTenths(const DEVMODEA &mode) {
  // Letter is 215.9 by 279.4 mm, 2159 by 2794 tenths; any other size counts as A4, 2100 by 2970.
  SIZE paper = mode.dmPaperSize == DMPAPER_LETTER ? SIZE{2159, 2794} : SIZE{2100, 2970};
  // A custom size is used only when both dimensions are positive.
  if (mode.dmPaperWidth > 0 && mode.dmPaperLength > 0)
    paper = SIZE{mode.dmPaperWidth, mode.dmPaperLength};
  if (mode.dmOrientation == DMORIENT_LANDSCAPE)
    std::swap(paper.cx, paper.cy);
  return paper;
}

} // namespace ql::spool
