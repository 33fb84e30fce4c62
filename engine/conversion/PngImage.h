#pragma once
// PNG files of the web pages: the paletted page bitmap written with libpng
// as an 8-bit palette image with a 256-entry PLTE chunk, compression level
// 9, row filters none/sub/up, and the time of writing after the image data.
#include "platform/gdi/WinGdiTypes.h"
#include "platform/vcl/Classes.h"

#include <functional>
#include <string>
#include <vector>

class TBitmap;
class TGIFImage;

struct TPngPalettedImage {
  int Width = 0;
  int Height = 0;
  // Colours of the palette in order; PLTE gets 256 entries, black past these.
  std::vector<PALETTEENTRY> Palette;
  // Row Y (0 = top): Width palette indices.
  std::function<const BYTE *(int Y)> Row;
};

// Largest single write the PNG writer accepts from libpng.
constexpr int PngMaxWrite = 8193;

// Writes the PNG stream; raises "Buffer override: needed <n>" when libpng
// asks for a larger single write, and libpng's own errors as Exception.
// When libpng cannot be set up nothing is written and no error is raised.
void WritePalettedPng(TStream &Stream, const TPngPalettedImage &Image);
// The paletted page bitmap (8 bits per pixel) as a PNG file, created or
// truncated; a bitmap of another format is converted to 8 bits first.
void WritePngImage(TBitmap *Bitmap, const std::string &FileName);
// Hands the GIF image's reduced frame to Bitmap (which becomes that 8-bit
// picture) and writes it as a PNG file.
void SaveReducedPng(TGIFImage &Gif, TBitmap *Bitmap, const std::string &FileName);
