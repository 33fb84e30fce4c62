#pragma once
// A metafile printed as one page of a printer DC's document, at its own
// size on the paper of its frame: the way a program prints a picture.
#include "platform/gdi/WinGdiTypes.h"

#include <string>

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

// A metafile file (Windows path) held while it is checked or printed, and
// deleted with the holder: a print of many files holds one at a time. get()
// is null when the file holds no enhanced metafile.
class MetafileFile {
public:
  explicit MetafileFile(const std::string &windowsPath);
  ~MetafileFile();
  MetafileFile(const MetafileFile &) = delete;
  MetafileFile &operator=(const MetafileFile &) = delete;
  HENHMETAFILE get() const { return emf_; }

private:
  HENHMETAFILE emf_;
};

} // namespace ql::spool
