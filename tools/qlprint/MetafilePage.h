#pragma once
// One metafile as a printed page: played at its own size (its frame at the
// printer's resolution), so a page recorded at any reference resolution
// prints as large as it was drawn.
#include "platform/gdi/GdiDc.h"

bool PrintMetafilePage(HDC printer, HENHMETAFILE page);
