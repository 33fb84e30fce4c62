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
// Between pages: the next pages are printed on the paper devMode asks for
// (the fields its dmFields names). The DC itself, or null.
HDC ResetDCA(HDC dc, const DEVMODEA *devMode);
// The printer's device mode: mode 0 gives the size of one; DM_OUT_BUFFER
// fills out with the printer's default, changed by in's fields with
// DM_IN_BUFFER. IDOK, or a negative value for an unknown printer.
LONG DocumentPropertiesA(HWND window, HANDLE printer, LPSTR deviceName, DEVMODEA *out, DEVMODEA *in,
                         DWORD mode);

namespace ql::spool {
// Page size and resolution of the virtual printer's DCs.
inline constexpr int kPrinterDpi = 300;
} // namespace ql::spool
