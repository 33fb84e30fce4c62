#pragma once
// Enhanced-metafile records: type numbers (from EmfRecordTypes.h), the
// header, the handle table and the enumeration callback.
#include "platform/gdi/emf/EmfRecordTypes.h"
#include "platform/gdi/WinGdiTypes.h"

#define ENHMETA_SIGNATURE 0x464D4520u
#define ENHMETA_STOCK_OBJECT 0x80000000u

#pragma pack(push, 4)
struct ENHMETARECORD {
  DWORD iType;
  DWORD nSize;
  // Parameters continue past this one-element array up to nSize bytes.
  DWORD dParm[1];
};
struct ENHMETAHEADER {
  DWORD iType;
  DWORD nSize;
  RECTL rclBounds;
  RECTL rclFrame;
  DWORD dSignature;
  DWORD nVersion;
  DWORD nBytes;
  DWORD nRecords;
  WORD nHandles;
  WORD sReserved;
  DWORD nDescription;
  DWORD offDescription;
  DWORD nPalEntries;
  SIZEL szlDevice;
  SIZEL szlMillimeters;
  DWORD cbPixelFormat;
  DWORD offPixelFormat;
  DWORD bOpenGL;
  SIZEL szlMicrometers;
};
struct HANDLETABLE {
  HGDIOBJ objectHandle[1];
};
#pragma pack(pop)
// Pins the packed header to its 108-byte file form.
static_assert(sizeof(ENHMETAHEADER) == 108);

using ENHMFENUMPROC = int (*)(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record,
                              int handleCount, LPARAM data);
