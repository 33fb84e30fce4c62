#pragma once
// The clipboard of this process: data placed on it is kept here, not handed
// to a desktop's clipboard.
#include "platform/base/WinTypes.h"

#define CF_TEXT 1u
#define CF_BITMAP 2u
#define CF_METAFILEPICT 3u
#define CF_DIB 8u
#define CF_PALETTE 9u
#define CF_UNICODETEXT 13u
#define CF_ENHMETAFILE 14u

// One thread at a time has the clipboard open; another's OpenClipboard fails
// with ERROR_ACCESS_DENIED until it is closed.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees the data of every format and makes the opener the owner.
BOOL EmptyClipboard();
// The clipboard takes the data: global memory blocks are freed when they
// are replaced or emptied; other handles (bitmaps, palettes) stay the
// placer's to delete. Needs the clipboard open by this thread.
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
// The same name (case ignored) gives the same number, from 0xC000 up.
UINT RegisterClipboardFormatA(LPCSTR name);
int GetClipboardFormatNameA(UINT format, LPSTR name, int maxCount);
