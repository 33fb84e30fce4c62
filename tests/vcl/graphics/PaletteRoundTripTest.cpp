// The 8-bit road from a BMP stream to a PNG: colour table, palette, DIB
// colour table and Assign sharing agree, and the PNG written through the
// libpng wrapper decodes to the same colours.
#include "platform/gdi/Gdi.h"
#include "platform/vcl/graphics/Graphics.h"
#include "platform/vcl/graphics/PngWriter.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <ctime>

namespace {

void Put16(std::vector<BYTE> &o, DWORD v) {
  // Low byte first, as BMP header fields are stored.
  o.push_back(BYTE(v));
  o.push_back(BYTE(v >> 8));
}
void Put32(std::vector<BYTE> &o, DWORD v) {
  // The low 16 bits go first, then the high 16, giving four little-endian bytes.
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}

// An 8-bit BMP file as the picture writer makes one: 256 distinct table
// entries, rows bottom-up, index (x + 3y) mod 256.
std::vector<BYTE> EightBitBmp(int w, int h, std::vector<PALETTEENTRY> &table) {
  table.clear();
  for (int i = 0; i < 256; ++i)
    table.push_back(PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE((i * 7) & 255), 0});
  // Rows are padded to a multiple of four bytes. For example, w = 37 gives (37 + 3) & ~3 = 40, so
  // three zero bytes follow each row.
  const int stride = (w + 3) & ~3;
  std::vector<BYTE> o;
  Put16(o, 0x4D42);
  // File size: a 14-byte file header, a 40-byte info header, 256 four-byte table entries, then the
  // pixel rows.
  Put32(o, DWORD(14 + 40 + 1024 + stride * h));
  Put32(o, 0);
  // The pixel data starts right after the colour table.
  Put32(o, 14 + 40 + 1024);
  Put32(o, 40);
  Put32(o, DWORD(w));
  Put32(o, DWORD(h));
  Put16(o, 1);
  Put16(o, 8);
  Put32(o, BI_RGB);
  Put32(o, DWORD(stride * h));
  Put32(o, 0);
  Put32(o, 0);
  // 256 colours are used; the next field, 0, is the important-colours count.
  Put32(o, 256);
  Put32(o, 0);
  for (const PALETTEENTRY &e : table)
    o.insert(o.end(), {e.peBlue, e.peGreen, e.peRed, 0});
  // The bottom row is written first, and pad bytes past w are zero.
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < stride; ++x)
      o.push_back(x < w ? BYTE((x + 3 * y) & 255) : 0);
  return o;
}

void LoadBmp(TBitmap &bitmap, const std::vector<BYTE> &bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int(bytes.size()));
  stream.SetPosition(0);
  bitmap.LoadFromStream(stream);
}

struct Chunk {
  std::string type;
  std::vector<BYTE> data;
};

std::vector<Chunk> Chunks(const std::vector<BYTE> &png) {
  // Walks the chunks after the 8-byte signature. Each chunk is a 4-byte big-endian length, a
  // 4-byte type, its data and a 4-byte CRC, which makes the 12 extra bytes. A length that runs
  // past the end stops the walk and keeps the chunks read so far.
  std::vector<Chunk> out;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    DWORD len =
        DWORD(png[at]) << 24 | DWORD(png[at + 1]) << 16 | DWORD(png[at + 2]) << 8 | png[at + 3];
    if (at + 12 + len > png.size())
      break;
    Chunk c{std::string(reinterpret_cast<const char *>(&png[at + 4]), 4), {}};
    c.data.assign(png.begin() + long(at + 8), png.begin() + long(at + 8 + len));
    out.push_back(c);
    at += 12 + len;
  }
  return out;
}

// Decodes a palette PNG with libpng: indices and the palette.
bool DecodePng(const std::vector<BYTE> &png, int &w, int &h, std::vector<BYTE> &indices,
               std::vector<png_color> &palette) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // If the header cannot be read, false comes back before w and h are set.
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    return false;
  // Asks for one index byte per pixel and an RGB colour map of three bytes per entry.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  w = int(image.width);
  h = int(image.height);
  indices.resize(PNG_IMAGE_SIZE(image));
  std::vector<BYTE> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, indices.data(), 0, colormap.data()))
    return false;
  palette.clear();
  // Only the first colormap_entries triples of the colour map buffer become palette entries.
  for (size_t i = 0; i + 2 < colormap.size() && i / 3 < image.colormap_entries; i += 3)
    palette.push_back(png_color{colormap[i], colormap[i + 1], colormap[i + 2]});
  return true;
}

TEST(PaletteRoundTrip, BmpLoadAssignAndPngAgreeOnEveryColour) {
  TempMachine machine;
  std::vector<PALETTEENTRY> table;
  TBitmap loaded;
  LoadBmp(loaded, EightBitBmp(37, 11, table));
  EXPECT_EQ(loaded.PixelFormat(), pf8bit);
  EXPECT_EQ(loaded.HandleType(), bmDIB);
  EXPECT_FALSE(loaded.Transparent());

  // Palette entries = the colour table, all 256, in order.
  PALETTEENTRY entries[300];
  // Asking for 300 entries returns only the 256 the palette holds.
  ASSERT_EQ(GetPaletteEntries(loaded.Palette(), 0, 300, entries), 256u);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(std::memcmp(&entries[i], &table[size_t(i)], 3), 0) << i;
  // From 250, only entries 250 to 255 remain, 6 in all; a start of 256 or a null palette gives 0.
  EXPECT_EQ(GetPaletteEntries(loaded.Palette(), 250, 100, entries), 6u);
  EXPECT_EQ(GetPaletteEntries(loaded.Palette(), 256, 1, entries), 0u);
  EXPECT_EQ(GetPaletteEntries(nullptr, 0, 1, entries), 0u);

  // Assign shares; the first write copies.
  TBitmap shared;
  shared.Assign(&loaded);
  EXPECT_EQ(shared.PixelFormat(), pf8bit);
  RGBQUAD dibTable[256];
  ASSERT_EQ(GetDIBColorTable(shared.Canvas()->Handle(), 0, 256, dibTable), 256u);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(dibTable[i].rgbRed, table[size_t(i)].peRed) << i;
  // Writing the shared copy's first pixel must not reach the loaded bitmap, whose top-left index
  // is (0 + 3*0) & 255 = 0.
  static_cast<BYTE *>(shared.ScanLine(0))[0] = 200;
  EXPECT_EQ(static_cast<BYTE *>(loaded.ScanLine(0))[0], 0);

  // PNG: IHDR 8-bit palette, PLTE of 256, level 9, filters 0x38, rows
  // top-down from ScanLine, tIME.
  std::vector<BYTE> file;
  {
    // The callback appends each block it is handed to file and returns true to accept it.
    ql::PngWriter png([&](const BYTE *data, size_t size) {
      file.insert(file.end(), data, data + size);
      return true;
    });
    ASSERT_TRUE(png.Ok()) << png.Error();
    std::vector<PALETTEENTRY> plte(256);
    GetPaletteEntries(loaded.Palette(), 0, 256, plte.data());
    std::vector<const BYTE *> rows;
    for (int y = 0; y < loaded.Height(); ++y)
      rows.push_back(static_cast<const BYTE *>(loaded.ScanLine(y)));
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Calls follow the writing order: header and palette, WriteInfo, compression and filter, the
    // rows, the time, then WriteEnd. Setting the time after WriteImage places tIME after IDAT,
    // which the checks below expect.
    ASSERT_TRUE(png.SetHeader(loaded.Width(), loaded.Height(), 8, PNG_COLOR_TYPE_PALETTE));
    ASSERT_TRUE(png.SetPalette(plte));
    ASSERT_TRUE(png.WriteInfo());
    ASSERT_TRUE(png.SetCompressionLevel(9));
    ASSERT_TRUE(png.SetFilter(0, 0x38));
    ASSERT_TRUE(png.WriteImage(rows));
    ASSERT_TRUE(png.SetTime(local));
    ASSERT_TRUE(png.WriteEnd()) << png.Error();
  }
  ASSERT_GT(file.size(), 100u);
  std::vector<std::string> order;
  size_t plteSize = 0;
  for (const Chunk &c : Chunks(file)) {
    order.push_back(c.type);
    if (c.type == "PLTE")
      plteSize = c.data.size() / 3;
  }
  EXPECT_EQ(plteSize, 256u);
  auto pos = [&](const char *t) {
    // Returns the index of the first chunk of that type, or order.size() when there is none, so
    // the check against the size proves tIME is present.
    return std::find(order.begin(), order.end(), t) - order.begin();
  };
  EXPECT_LT(pos("IDAT"), pos("tIME"));
  EXPECT_LT(pos("tIME"), long(order.size()));
  EXPECT_EQ(order.back(), "IEND");

  int w = 0, h = 0;
  std::vector<BYTE> indices;
  std::vector<png_color> palette;
  ASSERT_TRUE(DecodePng(file, w, h, indices, palette));
  ASSERT_EQ(w, 37);
  ASSERT_EQ(h, 11);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Each decoded pixel goes through the PNG palette and is compared with the table colour of
      // index (x + 3y) mod 256 used to build the BMP. For example, (36, 10) holds index 66.
      const png_color &c = palette[indices[size_t(y * w + x)]];
      const PALETTEENTRY &e = table[size_t((x + 3 * y) & 255)];
      ASSERT_TRUE(c.red == e.peRed && c.green == e.peGreen && c.blue == e.peBlue) << x << "," << y;
    }
}

TEST(PngWriter, WriteFailureAndBadVersionComeBackAsErrors) {
  // A write callback that refuses stops libpng with its message; nothing
  // unwinds through the library and later calls are refused.
  ql::PngWriter png([](const BYTE *, size_t size) { return size <= 100; });
  // The callback refuses any block over 100 bytes, and the test expects the message given to
  // FailWrite to come back from Error().
  png.FailWrite("Buffer override");
  std::vector<std::vector<BYTE>> pixels(64, std::vector<BYTE>(256));
  unsigned seed = 1;
  std::vector<const BYTE *> rows;
  for (auto &r : pixels) {
    for (BYTE &v : r)
      v = BYTE((seed = seed * 1103515245u + 12345u) >> 24); // noise does not compress
    rows.push_back(r.data());
  }
  EXPECT_TRUE(png.SetHeader(256, 64, 8, PNG_COLOR_TYPE_GRAY));
  // The chain stops at the first call that returns false.
  bool ok = png.WriteInfo() && png.WriteImage(rows) && png.WriteEnd();
  EXPECT_FALSE(ok);
  EXPECT_EQ(png.Error(), "Buffer override");
  // After the failure, WriteEnd keeps returning false.
  EXPECT_FALSE(png.WriteEnd());
  // The reported version must equal the version string of the libpng headers this test is built
  // with.
  EXPECT_EQ(ql::PngWriter::LibraryVersion(), PNG_LIBPNG_VER_STRING);
}

} // namespace
