#pragma once
// The platform's GDI as the page renderer uses it: device contexts,
// metafile playback, text, bitmaps and the metafile graphic.
#include "platform/gdi/emf/EmfFormat.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/WinGdiTypes.h"

struct TEnumData;

// The record callback of both replays of a page; the context is the page's
// TEnumData. Always 1: the enumeration never stops early.
int CALLBACK EnumRecordProc(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record,
                            int handleCount, LPARAM data);
