#pragma once
// The page's metafile as the renderer plays it: loaded from the page file,
// sized in screen pixels (96 per inch) from the header's frame, resizable
// so that it plays into a page bitmap of another width.
#include <string>

#include "platform/gdi/WinGdiTypes.h"

class TPageMetafile {
public:
  TPageMetafile() = default;
  ~TPageMetafile();
  TPageMetafile(const TPageMetafile &) = delete;
  TPageMetafile &operator=(const TPageMetafile &) = delete;

  // Raises EInvalidGraphic when the file is neither an enhanced nor a
  // Windows metafile.
  void LoadFromFile(const std::string &fileName);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetWidth(int value) { FWidth = value; }
  void SetHeight(int value) { FHeight = value; }
  HENHMETAFILE Handle() const { return FHandle; }

private:
  HENHMETAFILE FHandle = nullptr;
  int FWidth = 0;
  int FHeight = 0;
};
