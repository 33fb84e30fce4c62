#pragma once
// Icons: a monochrome AND mask and a colour image (or, for a monochrome
// icon, one mask of double height: AND half on top, XOR half below), the
// calls that make, copy, query, draw and destroy them.
#include "platform/gdi/dc/GdiObject.h"
#include "platform/gdi/WinGdiTypes.h"

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008
#define DI_NOMIRROR 0x0010
#define ERROR_INVALID_CURSOR_HANDLE 1402L
#define ERROR_INVALID_ICON_HANDLE 1414L

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};

// Copies of the bitmaps; the caller keeps its own.
HICON CreateIconIndirect(const ICONINFO *info);
// New bitmaps the caller deletes.
BOOL GetIconInfo(HICON icon, ICONINFO *info);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
// Width and height 0 take the icon's own size (DI_DEFAULTSIZE: the system
// icon size); a flicker brush draws through a bitmap filled with it first.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step,
                HBRUSH flickerFreeBrush, UINT flags);
// At the system icon size, as DrawIconEx with DI_NORMAL | DI_DEFAULTSIZE.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

namespace ql {
// The system's icon size (SM_CXICON, SM_CYICON).
constexpr int kSystemIconSize = 32;
// The icon behind a handle, or nullptr for a stale or foreign one.
GdiIcon *IconOf(HICON icon);
} // namespace ql
