#pragma once
// A metafile printed as one page of a printer DC's document, at its own
// size on the paper of its frame: the way a program prints a picture.
#include "platform/gdi/WinGdiTypes.h"

namespace ql::spool {

enum class PagePrinted { Yes, NoPrintableSize, Failed };

// The page goes on a standard sheet when the metafile's frame is one
// (A4 or Letter, either way round, within 2 mm), filled by the frame; else
// on a sheet of whole millimetres just holding the frame, at its own size
// at the top left (a page's header gives its size in whole millimetres, so
// a sheet of fractions would not map back exactly). A frame larger than the
// largest sheet a device mode can name is shrunk to fit, keeping its
// proportions; a frame with no width or no height has no printable size.
// The DC's paper is set with ResetDC before the page.
PagePrinted PrintMetafilePage(HDC printer, HENHMETAFILE page);

} // namespace ql::spool
