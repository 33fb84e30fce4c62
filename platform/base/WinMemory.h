#pragma once
// Global memory blocks: the handles the clipboard hands around.
#include "platform/base/WinTypes.h"

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A block that cannot be had gives null with ERROR_NOT_ENOUGH_MEMORY.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL block);
// TRUE while the block stays locked; FALSE with error 0 when it is unlocked.
BOOL GlobalUnlock(HGLOBAL block);
// Bytes of the block; 0 (ERROR_INVALID_HANDLE) for a handle that is none.
SIZE_T GlobalSize(HGLOBAL block);
// Null when freed; the handle itself when it was none.
HGLOBAL GlobalFree(HGLOBAL block);

namespace ql {
// Whether handle is a live block of GlobalAlloc.
bool IsGlobalBlock(HANDLE handle);
} // namespace ql

// Local memory: fixed blocks whose handle is their address, as the
// security calls and FormatMessageA hand them out.
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Null when freed; the handle itself (ERROR_INVALID_HANDLE) when it is no
// block of LocalAlloc.
HLOCAL LocalFree(HLOCAL block);
