/*
 * Plays one enhanced metafile onto a printer page at its recorded frame size, converted to printer
 * pixels.
 */
#include "tools/qlprint/MetafilePage.h"

#include "platform/spooler/PrinterDc.h"

bool PrintMetafilePage(HDC printer, HENHMETAFILE page) {
  // 2540 hundredths of a millimetre make an inch: at 600 dpi a frame 21000 wide gives 4960 pixels.
  const double pxPerHundredthMm = GetDeviceCaps(printer, LOGPIXELSX) / 2540.0;
  ENHMETAHEADER header{};
  GetEnhMetaFileHeader(page, sizeof header, &header);
  RECT place{0, 0, LONG((header.rclFrame.right - header.rclFrame.left) * pxPerHundredthMm),
             LONG((header.rclFrame.bottom - header.rclFrame.top) * pxPerHundredthMm)};
  return StartPage(printer) > 0 && PlayEnhMetaFile(printer, page, &place) && EndPage(printer) > 0;
}
