#pragma once
// Prints a document with every page on its own paper, as qlprint does:
// ResetDC sets the paper before every page, the first one included.
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/spooler/PrinterDc.h"
#include <vector>

inline DEVMODEA PaperMode(short size, short orientation) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  mode.dmPaperSize = size;
  mode.dmOrientation = orientation;
  return mode;
}

// The job's number, or 0 when a step failed.
inline int PrintOnPapers(const char *printer, const char *document,
                         const std::vector<DEVMODEA> &papers) {
  HDC dc = CreateDCA("WINSPOOL", printer, nullptr, nullptr);
  if (dc == nullptr)
    return 0;
  DOCINFOA info{sizeof(DOCINFOA), document, nullptr, nullptr, 0};
  const int job = StartDocA(dc, &info);
  bool ok = job > 0;
  for (const DEVMODEA &paper : papers)
    ok = ok && ResetDCA(dc, &paper) == dc && StartPage(dc) > 0 &&
         PatBlt(dc, 100, 100, 300, 200, BLACKNESS) && EndPage(dc) > 0;
  ok = ok && EndDoc(dc) > 0;
  DeleteDC(dc);
  return ok ? job : 0;
}
