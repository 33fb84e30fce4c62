#pragma once
// One metafile printed as a page on paper of its own size: a standard sheet
// when the metafile's frame is one (within 2 mm), else a sheet of whole
// millimetres just holding the frame; the printer DC is reset to that
// paper before the page starts.
#include "platform/gdi/GdiDc.h"

#include <string>

namespace ql::spool {

// Whether the frame is large enough to be printed (10 mm or more each way).
bool HasPrintableFrame(HENHMETAFILE emf);
// StartPage, the metafile played onto the paper, EndPage; false on failure.
bool PrintMetafileOnItsPaper(HDC dc, const std::string &printer, HENHMETAFILE emf);

} // namespace ql::spool
