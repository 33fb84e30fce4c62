#pragma once
// Printer device contexts: CreateDCA on a printer gives a DC whose pages
// are recorded as enhanced metafiles; StartDocA opens the job and its spool
// file (held exclusively, under its unfinished name, until EndDoc) in the
// printer's spool folder, in the layout of the emulated Windows family;
// EndDoc closes it, gives it its final name, completes the ".shd"
// companion on NT, and leaves the job as printed when the printer keeps
// printed jobs. This is the virtual printer: whatever prints through these
// calls prints to it.
#include "platform/base/WinTypes.h"
#include "platform/gdi/WinGdiTypes.h"

#define SP_ERROR (-1)

struct DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;
  LPCSTR lpszDatatype;
  DWORD fwType;
};

// driver may be null or "WINSPOOL"; device names the printer.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA *initData);
int StartDocA(HDC dc, const DOCINFOA *docInfo); // the job id, or SP_ERROR
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);

namespace ql::spool {
// Page size and resolution of the virtual printer's DCs.
inline constexpr int kPrinterDpi = 300;
} // namespace ql::spool
