// Arbitrary bytes as a printed page: rendered into web-page pieces (both
// replays, text capture, picture cut-outs) on a small page, with automatic
// picture types. A page the renderer refuses gives a result code or a
// clear error; nothing may crash or read outside its buffers.
#include "common/UGlobal.h"
#include "engine/conversion/PageRenderer.h"
#include "fuzz/support/FuzzProduct.h"
#include "platform/fs/HostPath.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The page file and the output folder, in the product folder.
struct Scene {
  fs::path page, out;
  Scene() {
    const fs::path product = fuzz::PrepareProduct("render");
    page = product / "page.emf";
    out = product / "out";
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20))
    return 0;
  static Scene scene;
  std::error_code ec;
  fs::remove_all(scene.out, ec);
  fs::create_directories(scene.out, ec);
  std::ofstream(scene.page, std::ios::binary)
      .write(reinterpret_cast<const char *>(data), std::streamsize(size));
  TStringList body, styles;
  TConvertOptions options;
  options.ImageType = 2;
  options.FlatFolderStructure = true;
  options.HtmlFilename = "page";
  options.HtmlExtension = ".htm";
  options.PageWidth = 160;
  options.BuildTableOfContents = 1;
  TPageRequest request;
  request.Body = &body;
  request.StylesOut = &styles;
  request.Page = 1;
  request.FolderName = "Doc";
  request.PageFile = ql::ToWindowsPath(scene.page.string());
  request.DocFolderPath = ql::ToWindowsPath(scene.out.string()) + "\\";
  request.Options = &options;
  TPageResult result;
  try {
    RenderPage(request, result);
  } catch (const Exception &) {
    // A clear error is an answer too.
  }
  return 0;
}
