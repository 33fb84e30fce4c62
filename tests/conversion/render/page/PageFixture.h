#pragma once
// Metafiles made with the recording DC, and a page to play them on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/UGlobal.h"
#include "engine/conversion/PageRenderer.h"
#include "engine/conversion/PageRendererGdi.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Canvas.h"
#include "tests/support/TempMachine.h"

// Records a metafile on the screen reference (96 pixels per inch, MM_TEXT)
// whose frame is width x height pixels; returns its Windows path.
inline std::string RecordMetafile(const TempMachine &machine, const std::string &name, int width,
                                  int height, const std::function<void(HDC)> &draw) {
  const std::string path = ql::ToWindowsPath(machine.scratch() + "/" + name);
  const RECT frame{0, 0, width * 2540 / 96, height * 2540 / 96};
  HDC dc = CreateEnhMetaFileA(nullptr, path.c_str(), &frame, nullptr);
  draw(dc);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  DeleteEnhMetaFile(emf);
  return path;
}

// Makes the machine's scratch folder the product folder (fonts.map, Spool);
// false when the settings key cannot be made.
inline bool SetProductRoot(const TempMachine &machine) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const std::string root = ql::ToWindowsPath(machine.scratch()) + "\\";
  RegSetValueExA(key, "Root", 0, REG_SZ, reinterpret_cast<const BYTE *>(root.c_str()),
                 DWORD(root.size() + 1));
  RegCloseKey(key);
  return true;
}

// Renders page file as printed page 1 of a document "Doc" with one printed
// page per web page, a flat folder and JPEG pictures into docFolder (a
// Windows path ending in a backslash); the heading comes from the page text.
inline TPageResult RenderPrintedPage(const std::string &file, const std::string &docFolder,
                                     TStringList &body, TStringList &styles) {
  TConvertOptions options;
  options.ImageType = 1;
  options.FlatFolderStructure = true;
  options.HtmlFilename = "page";
  options.HtmlExtension = ".htm";
  options.BuildTableOfContents = 1;
  TPageRequest request;
  request.Body = &body;
  request.StylesOut = &styles;
  request.Page = 1;
  request.FolderName = "Doc";
  request.PageFile = file;
  request.DocFolderPath = docFolder;
  request.Options = &options;
  TPageResult result;
  RenderPage(request, result);
  return result;
}

// A font handle that deletes itself.
class TestFont {
public:
  TestFont(const char *face, int height, int weight = FW_NORMAL, int escapement = 0,
           DWORD charSet = ANSI_CHARSET, DWORD pitchAndFamily = FF_SWISS, DWORD italic = 0,
           DWORD underline = 0)
      : font_(CreateFontA(height, 0, escapement, escapement, weight, italic, underline, 0, charSet,
                          0, 0, 0, pitchAndFamily, face)) {}
  ~TestFont() { DeleteObject(font_); }
  TestFont(const TestFont &) = delete;
  TestFont &operator=(const TestFont &) = delete;
  HFONT get() const { return font_; }

private:
  HFONT font_;
};

inline std::unique_ptr<TBitmap> WhitePage(int width, int height) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(width, height);
  return b;
}

// Number of pixels of the bitmap that are not white.
inline int InkPixels(TBitmap &b) {
  int ink = 0;
  for (int y = 0; y < b.Height(); ++y) {
    const auto *row = static_cast<const unsigned char *>(b.ScanLine(y));
    for (int x = 0; x < b.Width() * 3; x += 3)
      if (row[x] != 255 || row[x + 1] != 255 || row[x + 2] != 255)
        ++ink;
  }
  return ink;
}

// A picture at (x, y) over width x height logical units: a colour gradient,
// or one colour; of that many pixels, or of source pixels when given.
inline void DrawPicture(HDC dc, int x, int y, int width, int height, bool solid = false,
                        SIZE source = {}, DWORD rop = SRCCOPY) {
  const int w = source.cx > 0 ? source.cx : width;
  const int h = source.cy > 0 ? source.cy : height;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  const int stride = (w * 3 + 3) / 4 * 4;
  std::vector<BYTE> bits(static_cast<size_t>(stride) * h);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      BYTE *p = &bits[static_cast<size_t>(row) * stride + col * 3];
      p[0] = solid ? 40 : static_cast<BYTE>(col * 4);
      p[1] = solid ? 80 : static_cast<BYTE>(row * 4);
      p[2] = 120;
    }
  StretchDIBits(dc, x, y, width, height, 0, 0, w, h, bits.data(), &info, DIB_RGB_COLORS, rop);
}
