// PNG files of reduced page bitmaps, read back with libpng and checked
// chunk by chunk; and the automatic choice between PNG and JPEG.
#include "engine/conversion/PngImage.h"
#include "engine/conversion/ImageTypeChoice.h"
#include "engine/gif/GIFImage.h"
#include "tests/gif/GifBitmaps.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {
using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector.
Bytes ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Chunk {
  std::string type;
  Bytes data;
};
// Skips the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type, the data
// and a 4-byte CRC, which is why each step advances by 12 plus the length.
std::vector<Chunk> Chunks(const Bytes &png) {
  std::vector<Chunk> out;
  size_t pos = 8;
  // Stops once fewer than 12 bytes remain, so a short tail that cannot hold a chunk header is
  // ignored.
  while (pos + 12 <= png.size()) {
    // For example, length bytes 00 00 03 00 give 3·256 = 768, the size of a 256-entry PLTE.
    std::uint32_t n = std::uint32_t(png[pos]) << 24 | std::uint32_t(png[pos + 1]) << 16 |
                      std::uint32_t(png[pos + 2]) << 8 | png[pos + 3];
    Chunk c;
    c.type.assign(png.begin() + long(pos) + 4, png.begin() + long(pos) + 8);
    c.data.assign(png.begin() + long(pos) + 8, png.begin() + long(pos) + 8 + long(n));
    out.push_back(c);
    pos += 12 + n;
  }
  return out;
}

// The decoded file as palette indices plus its palette, through libpng.
struct ReadBack {
  bool ok = false;
  int width = 0, height = 0, bitDepth = 0, colorType = 0, paletteSize = 0;
  std::vector<png_color> palette;
  Bytes indices;
};
// Decodes with PNG_TRANSFORM_IDENTITY so a palette image stays at one index byte per pixel. If the
// file is missing or libpng fails, ok stays false.
ReadBack ReadPng(const std::string &path) {
  ReadBack r;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return r;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp to this point. The structures and the file are released, and
  // the result is marked as failed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    r.ok = false;
    return r;
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  r.width = int(png_get_image_width(png, info));
  r.height = int(png_get_image_height(png, info));
  r.bitDepth = png_get_bit_depth(png, info);
  r.colorType = png_get_color_type(png, info);
  png_colorp pal = nullptr;
  png_get_PLTE(png, info, &pal, &r.paletteSize);
  r.palette.assign(pal, pal + r.paletteSize);
  png_bytepp rows = png_get_rows(png, info);
  for (int y = 0; y < r.height; ++y)
    r.indices.insert(r.indices.end(), rows[y], rows[y] + r.width);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  r.ok = true;
  return r;
}

// Colours come from the coordinates and wrap in uint8_t. For example, (30, 60) gives red 270 mod
// 256 = 14, green 300 mod 256 = 44 and blue (30^60)·3 = 34·3 = 102.
Rgb Pattern(int x, int y) {
  return Rgb{std::uint8_t(x * 9), std::uint8_t(y * 5), std::uint8_t((x ^ y) * 3)};
}
} // namespace

TEST(PngImage, ReducedPageBitmapIsAPalettePngWithTimeAfterTheData) {
  TempMachine machine;
  // true selects the web palette and false the octree palette, as MeasuredSizeIsTheWholeStream
  // confirms.
  for (bool netscape : {true, false}) {
    auto bitmap = MakeBitmap24(97, 41, Pattern);
    std::unique_ptr<TGIFImage> gif = PreparePageGif(bitmap.get(), netscape);
    std::string path = machine.scratch() + (netscape ? "/web.png" : "/octree.png");
    SaveReducedPng(*gif, bitmap.get(), path);
    // Saving converts the source bitmap itself to 8-bit format.
    EXPECT_EQ(bitmap->PixelFormat(), pf8bit);

    Bytes file = ReadFile(path);
    std::vector<Chunk> chunks = Chunks(file);
    std::vector<std::string> types;
    // Consecutive chunks of one type collapse into one entry, so several IDAT chunks count once.
    // The order requires tIME to come after the image data.
    for (const Chunk &c : chunks)
      if (types.empty() || types.back() != c.type)
        types.push_back(c.type);
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "tIME", "IEND"}));
    ASSERT_FALSE(chunks.empty());
    // IHDR data holds width and height in 4 bytes each, followed by bit depth at offset 8, colour
    // type at 9 and interlace method at 12.
    EXPECT_EQ(chunks[0].data[8], 8);  // bit depth
    EXPECT_EQ(chunks[0].data[9], 3);  // palette colour type
    EXPECT_EQ(chunks[0].data[12], 0); // not interlaced
    // 256 entries of 3 bytes each give 768.
    EXPECT_EQ(chunks[1].data.size(), 768u);

    ReadBack png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 97);
    EXPECT_EQ(png.height, 41);
    EXPECT_EQ(png.paletteSize, 256);
    // The picture is the GIF frame's: same indices, same colour table.
    TGIFSubImage *frame = gif->Images()[0];
    ASSERT_EQ(png.indices.size(), size_t(frame->PixelCount()));
    EXPECT_EQ(std::memcmp(png.indices.data(), frame->Data(), png.indices.size()), 0);
    for (int i = 0; i < 256; ++i) {
      const TGIFColor &c = frame->ColorMap()[i];
      EXPECT_EQ(png.palette[size_t(i)].red, c.Red);
      EXPECT_EQ(png.palette[size_t(i)].green, c.Green);
      EXPECT_EQ(png.palette[size_t(i)].blue, c.Blue);
    }
    // The web palette fills only the first 216 entries, so entries 216 to 255 must be black.
    if (netscape) {
      for (int i = 216; i < 256; ++i)
        EXPECT_EQ(png.palette[size_t(i)].red | png.palette[size_t(i)].green |
                      png.palette[size_t(i)].blue,
                  0);
    }
  }
}

TEST(PngImage, ShortPaletteIsPaddedWithBlackTo256Entries) {
  TempMachine machine;
  TPngPalettedImage image;
  image.Width = 3;
  image.Height = 2;
  image.Palette = {PALETTEENTRY{255, 0, 0, 0}, PALETTEENTRY{0, 0, 255, 0}};
  Bytes rows = {0, 1, 0, 1, 1, 0};
  // Returns the start of row y. Rows here are 3 bytes, one index per pixel.
  image.Row = [&](int y) { return rows.data() + 3 * y; };
  std::string path = machine.scratch() + "/short.png";
  {
    TFileStream stream(path, fmCreate);
    WritePalettedPng(stream, image);
  }
  ReadBack png = ReadPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.paletteSize, 256);
  EXPECT_EQ(png.palette[0].red, 255);
  EXPECT_EQ(png.palette[1].blue, 255);
  for (int i = 2; i < 256; ++i)
    EXPECT_EQ(
        png.palette[size_t(i)].red | png.palette[size_t(i)].green | png.palette[size_t(i)].blue, 0);
  EXPECT_EQ(png.indices, rows);

  image.Palette.clear(); // a palette without entries: all black
  {
    TFileStream stream(path, fmCreate);
    WritePalettedPng(stream, image);
  }
  png = ReadPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.paletteSize, 256);
  EXPECT_EQ(png.palette[0].red, 0);
}

// A memory stream that counts the writes it is handed.
struct CountingStream : TMemoryStream {
  int writes = 0;
  int Write(const void *buffer, int count) override {
    ++writes;
    return TMemoryStream::Write(buffer, count);
  }
};

TEST(PngImage, TheFileReachesTheStreamInBlocksNotInLibpngsPieces) {
  TPngPalettedImage image;
  image.Width = 300;
  image.Height = 200;
  image.Palette = std::vector<PALETTEENTRY>(256, PALETTEENTRY{1, 2, 3, 0});
  Bytes pixels(300 * 200);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = std::uint8_t(i * 7 + i / 300);
  image.Row = [&](int y) { return pixels.data() + 300 * y; };
  CountingStream stream;
  WritePalettedPng(stream, image);
  ASSERT_GT(stream.Size(), 8);
  // One write per started 64 KB block (the palette alone was 256 writes).
  EXPECT_LE(stream.writes, int(stream.Size() / 65536) + 1);
  const auto *bytes = static_cast<const std::uint8_t *>(stream.Memory());
  // Bytes 1 to 3 of the PNG signature are the ASCII letters P, N and G.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes + 1, bytes + 4),
            (std::vector<std::uint8_t>{'P', 'N', 'G'}));
}

TEST(PngImage, PngcheckAcceptsTheFile) {
  // Skipped when the pngcheck tool is absent. With -q it returns 0 only for a file it accepts.
  if (std::system("command -v pngcheck >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pngcheck not installed";
  TempMachine machine;
  auto bitmap = MakeBitmap24(300, 200, Pattern);
  auto gif = PreparePageGif(bitmap.get(), false);
  std::string path = machine.scratch() + "/check.png";
  SaveReducedPng(*gif, bitmap.get(), path);
  EXPECT_EQ(std::system(("pngcheck -q " + path + " >/dev/null").c_str()), 0);
}

TEST(ImageTypeChoice, AutomaticTypeIsPngOnlyWhenTheGifIsStrictlySmaller) {
  struct Case {
    int type;
    std::int64_t gif, jpeg;
    bool png;
  };
  // Type 0 always gives PNG and type 1 never does. Type 2 gives PNG only when the GIF size is
  // strictly below the JPEG size, so equal sizes give JPEG. Any other type gives false.
  const Case cases[] = {
      {0, 0, 0, true},    {0, 900, 100, true},  {1, 0, 0, false},     {1, 10, 20, false},
      {2, 99, 100, true}, {2, 100, 100, false}, {2, 101, 100, false}, {2, 0, 1, true},
      {3, 10, 20, false}, {-1, 10, 20, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ChoosePngImage(c.type, c.gif, c.jpeg), c.png)
        << c.type << " " << c.gif << " " << c.jpeg;
}

TEST(ImageTypeChoice, MeasuredSizeIsTheWholeStream) {
  auto bitmap = MakeBitmap24(64, 48, Pattern);
  auto gif = PreparePageGif(bitmap.get(), true);
  EXPECT_EQ(gif->ReductionMethod, WebPalette216);
  EXPECT_EQ(gif->QuantizeBits(), 8);
  EXPECT_EQ(gif->DitherMethod, NearestColor);
  EXPECT_EQ(gif->CodingMethod, LzwCoding);
  TMemoryStream stream;
  gif->SaveToStream(stream);
  // Measuring must give the byte count of a full SaveToStream. Calling it a second time must give
  // the same count.
  EXPECT_EQ(MeasureGifSize(*gif), stream.Size());
  EXPECT_EQ(MeasureGifSize(*gif), stream.Size()); // measuring changes nothing
  auto octree = PreparePageGif(bitmap.get(), false);
  EXPECT_EQ(octree->ReductionMethod, OctreePalette);
}
