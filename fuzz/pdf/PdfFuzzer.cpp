// Arbitrary bytes as a PDF file: opened as the pages of LibreOffice's export
// of a document are, and its first pages recorded as metafiles, as printing
// them records them. Inputs and pages are bounded, as poppler takes long over
// large hostile files.
#include "platform/gdi/Gdi.h"
#include "platform/office/PdfFaces.h"
#include "platform/office/PdfPages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t kMostBytes = 64 << 10;
constexpr int kMostPages = 3;

// The input as a file of the temporary folder (poppler reads files by
// name), removed again at the end.
class TInputFile {
public:
  TInputFile(const uint8_t *data, size_t size) {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_pdf-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
      return;
    path_ = pattern;
    for (size_t done = 0; done < size;) {
      const ssize_t n = write(fd, data + done, size - done);
      if (n <= 0)
        break;
      done += size_t(n);
    }
    close(fd);
  }
  ~TInputFile() {
    if (!path_.empty())
      unlink(path_.c_str());
  }
  TInputFile(const TInputFile &) = delete;
  TInputFile &operator=(const TInputFile &) = delete;

  const std::string &path() const { return path_; }

private:
  std::string path_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMostBytes)
    return 0;
  const TInputFile file(data, size);
  if (file.path().empty())
    return 0;
  // Faces of their own for each input, so that no input depends on others.
  ql::office::TPdfFaces faces;
  const ql::office::TPdfPages pages(file.path());
  const int last = std::min(pages.Count(), kMostPages);
  for (int page = 1; page <= last; ++page)
    if (HENHMETAFILE emf = pages.Record(page, faces))
      DeleteEnhMetaFile(emf);
  return 0;
}
