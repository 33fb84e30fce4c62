#include "engine/conversion/PngImage.h"

#include "engine/gif/reduction/BitmapColors.h"
#include "engine/gif/GIFImage.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/graphics/PngWriter.h"

#include <ctime>
#include <memory>
#include <vector>

namespace {
constexpr size_t kPngWriteBlock = 64 * 1024;

std::tm LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}
} // namespace

void WritePalettedPng(TStream &Stream, const TPngPalettedImage &Image) {
  std::string refused;
  // libpng hands over its pieces a few bytes at a time (a palette entry, a
  // chunk's length): they reach the stream in blocks.
  std::vector<BYTE> pending;
  const auto flush = [&] {
    try {
      Stream.WriteBuffer(pending.data(), int(pending.size()));
    } catch (const Exception &e) {
      refused = e.Message(); // names the file and the reason
      return false;
    }
    pending.clear();
    return true;
  };
  ql::PngWriter writer([&](const BYTE *data, size_t size) {
    if (size > size_t(PngMaxWrite)) {
      refused = "Buffer override: needed " + std::to_string(size);
      return false;
    }
    pending.insert(pending.end(), data, data + size);
    return pending.size() < kPngWriteBlock || flush();
  });
  if (!writer.Ok())
    return; // libpng could not be set up: the file stays empty
  std::vector<PALETTEENTRY> palette(256, PALETTEENTRY{0, 0, 0, 0});
  for (size_t i = 0; i < Image.Palette.size() && i < 256; ++i)
    palette[i] = Image.Palette[i];
  std::vector<const BYTE *> rows(size_t(Image.Height > 0 ? Image.Height : 0));
  for (int y = 0; y < Image.Height; ++y)
    rows[size_t(y)] = Image.Row(y);
  bool ok = writer.SetHeader(Image.Width, Image.Height, 8, 3 /* palette */, 0) &&
            writer.SetPalette(palette) && writer.WriteInfo() && writer.SetCompressionLevel(9) &&
            writer.SetFilter(0, 0x38 /* none, sub, up */) && writer.WriteImage(rows) &&
            writer.SetTime(LocalTimeNow()) && writer.WriteEnd() && (pending.empty() || flush());
  std::string error = refused.empty() ? writer.Error() : refused;
  writer.Destroy();
  if (!ok)
    throw Exception(error.empty() ? std::string("PNG write error") : error);
}

void WritePngImage(TBitmap *Bitmap, const std::string &FileName) {
  TFileStream stream(FileName, fmCreate);
  if (!Bitmap)
    return;
  if (Bitmap->PixelFormat() != pf8bit)
    Bitmap->SetPixelFormat(pf8bit);
  TPngPalettedImage image;
  image.Width = Bitmap->Width();
  image.Height = Bitmap->Height();
  image.Palette = BitmapColorTable(*Bitmap);
  // Rows are only read: a bitmap that shares its pixels (with the GIF it
  // was assigned from) is not copied to be made unshared.
  const GdiBitmap &pixels = Bitmap->Pixels();
  image.Row = [&pixels](int y) { return pixels.row(y); };
  WritePalettedPng(stream, image);
}

void SaveReducedPng(TGIFImage &Gif, TBitmap *Bitmap, const std::string &FileName) {
  Gif.AssignTo(Bitmap);
  WritePngImage(Bitmap, FileName);
}
