/*
 * Lets the GIF tests check coded output against giflib and build their inputs in code.
 * WrapImageData puts bare image data into a minimal one-frame GIF87a stream. DecodeGifWithGiflib
 * reads such a stream from memory through a read callback that shares a Reader cursor with it.
 * NoisePixels gives repeatable pixel values, and ErrorOf turns a class library exception into its
 * message.
 */
#include "tests/gif/GifFixture.h"

#include "platform/vcl/SysUtils.h"

#include <gif_lib.h>

#include <cstring>

namespace {
struct Reader {
  const std::vector<std::uint8_t> *bytes;
  size_t pos = 0;
};

int ReadFromVector(GifFileType *gif, GifByteType *buf, int size) {
  auto *r = static_cast<Reader *>(gif->UserData);
  // Near the end fewer bytes than asked are copied, down to 0, so pos never passes the size.
  size_t n = std::min<size_t>(size_t(size), r->bytes->size() - r->pos);
  std::memcpy(buf, r->bytes->data() + r->pos, n);
  r->pos += n;
  return int(n);
}
} // namespace

DecodedGif DecodeGifWithGiflib(const std::vector<std::uint8_t> &bytes) {
  DecodedGif out;
  Reader reader{&bytes};
  int error = 0;
  GifFileType *gif = DGifOpen(&reader, ReadFromVector, &error);
  if (!gif) {
    // ok stays false, and error carries giflib's text for the failure.
    out.error = GifErrorString(error);
    return out;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    out.error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return out;
  }
  out.screenWidth = gif->SWidth;
  out.screenHeight = gif->SHeight;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage &img = gif->SavedImages[i];
    DecodedGif::Frame f;
    f.left = img.ImageDesc.Left;
    f.top = img.ImageDesc.Top;
    f.width = img.ImageDesc.Width;
    f.height = img.ImageDesc.Height;
    f.interlaced = img.ImageDesc.Interlace;
    // DGifSlurp stores interlaced frames already in row order.
    f.pixels.assign(img.RasterBits, img.RasterBits + size_t(f.width) * size_t(f.height));
    // A frame without a local map keeps colorMap empty; the global table is not copied.
    if (img.ImageDesc.ColorMap)
      for (int c = 0; c < img.ImageDesc.ColorMap->ColorCount; ++c) {
        f.colorMap.push_back(img.ImageDesc.ColorMap->Colors[c].Red);
        f.colorMap.push_back(img.ImageDesc.ColorMap->Colors[c].Green);
        f.colorMap.push_back(img.ImageDesc.ColorMap->Colors[c].Blue);
      }
    out.frames.push_back(std::move(f));
  }
  DGifCloseFile(gif, &error);
  out.ok = true;
  return out;
}

std::vector<std::uint8_t> WrapImageData(const std::vector<std::uint8_t> &imageData, int width,
                                        int height, int tableBits, bool interlaced) {
  std::vector<std::uint8_t> s = {'G', 'I', 'F', '8', '7', 'a'};
  auto word = [&](int v) {
    s.push_back(std::uint8_t(v & 0xFF));
    s.push_back(std::uint8_t(v >> 8));
  };
  word(width);
  word(height);
  // This is the global table flag plus the size field tableBits - 1: tableBits 8 gives 0x87 and
  // 256 entries, which is 768 zero bytes.
  s.push_back(std::uint8_t(0x80 | ((tableBits - 1) & 7)));
  s.push_back(0);
  s.push_back(0);
  s.insert(s.end(), size_t(3) << tableBits, 0);
  s.push_back(0x2C);
  word(0);
  word(0);
  word(width);
  word(height);
  s.push_back(interlaced ? 0x40 : 0);
  s.insert(s.end(), imageData.begin(), imageData.end());
  s.push_back(0x3B);
  return s;
}

std::vector<std::uint8_t> NoisePixels(size_t count, int limit, std::uint32_t seed) {
  std::vector<std::uint8_t> v(count);
  // A xorshift state of 0 would stay 0 forever, so seed 0 runs as 1.
  std::uint32_t x = seed ? seed : 1;
  for (auto &b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = std::uint8_t(x % std::uint32_t(limit));
  }
  return v;
}

std::string ErrorOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const Exception &e) {
    return e.Message();
  }
  return "";
}
