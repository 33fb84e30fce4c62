// Speed of the colour reduction and the LZW coder on full pages and on the
// pictures of a document, the work done for every picture of every page.
// Run by hand, on one core:
//   cmake -DQL_BENCH=ON -DCMAKE_BUILD_TYPE=Release ... && taskset -c 0 bench/gif/bench_gif
// Goals: the page writer's reduction (BM_PageWriterReduction*: octree
// palette and cached nearest-colour lookup, or the web palette, as the
// picture saving runs it) >= 40 Mpixel/s, LZW coding >= 100 MB of
// pixels/s, both on one core.
#include "engine/conversion/ImageTypeChoice.h"
#include "engine/gif/GIFEncoder.h"
#include "engine/gif/GIFImage.h"
#include "engine/gif/reduction/ColorLookup.h"
#include "engine/gif/reduction/ColorQuantizer.h"
#include "engine/gif/reduction/ColorReduction.h"
#include "platform/vcl/Classes.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {
constexpr int PageWidth = 2550;
constexpr int PageHeight = 3300;

// A full-colour page: smooth gradients with noise over the whole sheet.
std::vector<std::uint8_t> FullColourPage() {
  std::vector<std::uint8_t> bgr(size_t(PageWidth) * PageHeight * 3);
  std::uint32_t seed = 1;
  for (int y = 0; y < PageHeight; ++y)
    for (int x = 0; x < PageWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      std::uint8_t *p = &bgr[(size_t(y) * PageWidth + size_t(x)) * 3];
      p[0] = std::uint8_t(x / 10 + (seed >> 29));
      p[1] = std::uint8_t(y / 13 + (seed >> 28));
      p[2] = std::uint8_t((x + y) / 23);
    }
  return bgr;
}

// A document page: white paper, black text strokes, a coloured chart and a
// photo-like block, as the background pictures of printed pages look.
std::vector<std::uint8_t> DocumentPage() {
  std::vector<std::uint8_t> bgr(size_t(PageWidth) * PageHeight * 3, 255);
  auto set = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t *p = &bgr[(size_t(y) * PageWidth + size_t(x)) * 3];
    p[0] = b;
    p[1] = g;
    p[2] = r;
  };
  for (int line = 0; line < 80; ++line)
    for (int y = 300 + line * 36; y < 300 + line * 36 + 20; ++y)
      for (int x = 250; x < 2300; ++x)
        if (((x / 7) * 31 + y * 17 + line) % 5 < 2)
          set(x, y, 0, 0, 0);
  for (int y = 1200; y < 1800; ++y)
    for (int x = 400; x < 1400; ++x)
      set(x, y, std::uint8_t(x / 4), std::uint8_t(y / 8), std::uint8_t((x * y) >> 12));
  for (int y = 2000; y < 2400; ++y)
    for (int x = 1500; x < 2200; ++x)
      set(x, y, (x / 100) % 2 ? 200 : 30, 90, 160);
  return bgr;
}

// A picture cut out of a document page: a photograph of smooth shades and
// fine texture in a white frame with a black rule, so that it holds pure
// white and pure black as such pictures do.
constexpr int PictureWidth = 1600;
constexpr int PictureHeight = 1200;
constexpr int SmallWidth = 400;
constexpr int SmallHeight = 300;
std::vector<std::uint8_t> DocumentPicture(int width, int height) {
  std::vector<std::uint8_t> bgr(size_t(width) * size_t(height) * 3, 255);
  std::uint32_t seed = 5;
  for (int y = 40; y < height - 40; ++y)
    for (int x = 40; x < width - 40; ++x) {
      seed = seed * 1664525u + 1013904223u;
      std::uint8_t *p = &bgr[(size_t(y) * size_t(width) + size_t(x)) * 3];
      const bool rule = x < 44 || y < 44 || x >= width - 44 || y >= height - 44;
      if (rule) {
        p[0] = p[1] = p[2] = 0;
        continue;
      }
      // Sensor noise on every channel over slow shades.
      const int noise[3] = {int(seed >> 28), int((seed >> 24) & 15), int((seed >> 20) & 15)};
      const bool sky = y < 500;
      p[0] = std::uint8_t(sky ? 180 + y / 8 + noise[0] : 40 + (x * y) / 12000 + noise[0]);
      p[1] = std::uint8_t(sky ? 110 + y / 5 + noise[1] : 70 + ((x / 7 + y / 9) % 120) + noise[1]);
      p[2] = std::uint8_t(sky ? 70 + x / 20 + noise[2] : 30 + x / 9 + noise[2]);
    }
  return bgr;
}

std::unique_ptr<TBitmap> Picture(const std::vector<std::uint8_t> &bgr, int width, int height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(width, height);
  for (int y = 0; y < height; ++y)
    std::copy_n(&bgr[size_t(y) * size_t(width) * 3], size_t(width) * 3,
                static_cast<std::uint8_t *>(bitmap->ScanLine(y)));
  return bitmap;
}
std::unique_ptr<TBitmap> PageBitmap(const std::vector<std::uint8_t> &bgr) {
  return Picture(bgr, PageWidth, PageHeight);
}

// The octree and lookup loops over plain rows.
void OctreeAndLookup(benchmark::State &state, const std::vector<std::uint8_t> &bgr) {
  std::vector<std::uint8_t> out(size_t(PageWidth) * PageHeight);
  for (auto _ : state) {
    TColorQuantizer quantizer(256, 8);
    for (int y = 0; y < PageHeight; ++y)
      quantizer.AddPixels(&bgr[size_t(y) * PageWidth * 3], PageWidth);
    RGBQUAD table[256] = {};
    quantizer.GetColorTable(table);
    std::vector<PALETTEENTRY> entries;
    for (int i = 0; i < 256; ++i)
      entries.push_back(PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0});
    TFastColorLookup lookup(entries);
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = lookup.LookupIndex(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * PageWidth * PageHeight);
}

void BM_OctreeFullColourRows(benchmark::State &state) {
  static const auto page = FullColourPage();
  OctreeAndLookup(state, page);
}
void BM_OctreeDocumentRows(benchmark::State &state) {
  static const auto page = DocumentPage();
  OctreeAndLookup(state, page);
}

// The whole reduction as the page writer runs it, bitmap to bitmap.
void Reduce(benchmark::State &state, const std::vector<std::uint8_t> &bgr, TColorReduction method) {
  auto source = PageBitmap(bgr);
  for (auto _ : state) {
    auto result = ReduceBitmapColors(source.get(), method, NearestColor, 8, nullptr);
    benchmark::DoNotOptimize(result.get());
  }
  state.SetItemsProcessed(state.iterations() * PageWidth * PageHeight);
}
void BM_ReduceOctreeFullColour(benchmark::State &state) {
  static const auto page = FullColourPage();
  Reduce(state, page, OctreePalette);
}
void BM_ReduceOctreeDocument(benchmark::State &state) {
  static const auto page = DocumentPage();
  Reduce(state, page, OctreePalette);
}
void BM_ReduceWebFullColour(benchmark::State &state) {
  static const auto page = FullColourPage();
  Reduce(state, page, WebPalette216);
}

// The reduction on the page writer's own road, as the picture saving runs
// it: the GIF image prepared with the page writer's settings (the source
// reduced and imported into its frame), then handed back as the 8-bit
// paletted bitmap that the PNG writer receives. Neither GIF nor PNG coding
// is timed here.
void PageWriterReduction(benchmark::State &state, const std::vector<std::uint8_t> &bgr, int width,
                         int height, bool web) {
  auto source = Picture(bgr, width, height);
  for (auto _ : state) {
    auto gif = PreparePageGif(source.get(), web);
    TBitmap reduced;
    gif->AssignTo(&reduced);
    benchmark::DoNotOptimize(reduced.Pixels().bits.data());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
void BM_PageWriterReductionFullColour(benchmark::State &state) {
  static const auto page = FullColourPage();
  PageWriterReduction(state, page, PageWidth, PageHeight, false);
}
void BM_PageWriterReductionDocument(benchmark::State &state) {
  static const auto page = DocumentPage();
  PageWriterReduction(state, page, PageWidth, PageHeight, false);
}
void BM_PageWriterReductionPicture(benchmark::State &state) {
  static const auto picture = DocumentPicture(PictureWidth, PictureHeight);
  PageWriterReduction(state, picture, PictureWidth, PictureHeight, false);
}
void BM_PageWriterReductionSmallPicture(benchmark::State &state) {
  static const auto picture = DocumentPicture(SmallWidth, SmallHeight);
  PageWriterReduction(state, picture, SmallWidth, SmallHeight, false);
}
void BM_PageWriterReductionWebFullColour(benchmark::State &state) {
  static const auto page = FullColourPage();
  PageWriterReduction(state, page, PageWidth, PageHeight, true);
}
void BM_PageWriterReductionWebPicture(benchmark::State &state) {
  static const auto picture = DocumentPicture(PictureWidth, PictureHeight);
  PageWriterReduction(state, picture, PictureWidth, PictureHeight, true);
}

// The reduced page's indices, made once per page so that repetitions time
// only the coder.
struct ReducedPage {
  int width = 0;
  int height = 0;
  std::vector<BYTE> pixels;
};
ReducedPage Reduced(const std::vector<std::uint8_t> &bgr) {
  auto source = PageBitmap(bgr);
  TGIFImage gif;
  gif.ReductionMethod = OctreePalette;
  gif.Assign(source.get());
  const TGIFSubImage &frame = *gif.Images()[0];
  ReducedPage page;
  page.width = frame.Width();
  page.height = frame.Height();
  page.pixels.assign(frame.Data(), frame.Data() + size_t(page.width) * size_t(page.height));
  return page;
}

// LZW coding of the reduced page's indices.
void Encode(benchmark::State &state, const ReducedPage &page) {
  TMemoryStream stream;
  for (auto _ : state) {
    stream.SetSize(0);
    stream.SetPosition(0);
    TLZWEncoder encoder;
    encoder.Encode(stream, 8, page.width, page.height, false, page.pixels.data(), 256);
    benchmark::DoNotOptimize(stream.Memory());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(page.pixels.size()));
  state.counters["gif_bytes"] = double(stream.Size());
}
void BM_LzwFullColour(benchmark::State &state) {
  static const ReducedPage page = Reduced(FullColourPage());
  Encode(state, page);
}
void BM_LzwDocument(benchmark::State &state) {
  static const ReducedPage page = Reduced(DocumentPage());
  Encode(state, page);
}
// Worst case for the string table: every index equally likely, so strings
// stay short and the table fills and restarts every few thousand pixels.
void BM_LzwNoise(benchmark::State &state) {
  static const ReducedPage page = [] {
    ReducedPage noise;
    noise.width = PageWidth;
    noise.height = PageHeight;
    noise.pixels.resize(size_t(PageWidth) * PageHeight);
    std::uint32_t seed = 7;
    for (BYTE &pixel : noise.pixels) {
      seed = seed * 1664525u + 1013904223u;
      pixel = BYTE(seed >> 24);
    }
    return noise;
  }();
  Encode(state, page);
}

// What the automatic image type costs per page: reduce, then measure.
void BM_MeasurePageGif(benchmark::State &state) {
  static const auto page = DocumentPage();
  auto source = PageBitmap(page);
  for (auto _ : state) {
    TGIFImage gif;
    gif.ReductionMethod = OctreePalette;
    gif.Assign(source.get());
    TMemoryStream stream;
    gif.SaveToStream(stream);
    benchmark::DoNotOptimize(stream.Size());
  }
  state.SetItemsProcessed(state.iterations() * PageWidth * PageHeight);
}
} // namespace

BENCHMARK(BM_OctreeFullColourRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreeDocumentRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceOctreeFullColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceOctreeDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceWebFullColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWriterReductionFullColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWriterReductionDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWriterReductionPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWriterReductionSmallPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWriterReductionWebFullColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWriterReductionWebPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwFullColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasurePageGif)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
