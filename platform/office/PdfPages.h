#pragma once
// The pages of a PDF file (LibreOffice's export of a document), each
// recorded on request as an enhanced metafile of the page's size whose
// records draw it as GDI calls.
#include "platform/gdi/WinGdiTypes.h"
#include "platform/office/PdfFaces.h"

#include <memory>
#include <string>

class PDFDoc;

namespace ql::office {

class TPdfPages {
public:
  // Opens a file (host path); Count() is 0 when it is no PDF that reads.
  explicit TPdfPages(const std::string &hostPath);
  ~TPdfPages();
  TPdfPages(const TPdfPages &) = delete;
  TPdfPages &operator=(const TPdfPages &) = delete;

  int Count() const;
  // Page 1..Count() as a metafile in memory (the caller deletes it), its
  // frame the page's size; null when the page cannot be recorded.
  HENHMETAFILE Record(int page, TPdfFaces &faces) const;

private:
  std::unique_ptr<PDFDoc> doc_;
};

} // namespace ql::office
