// Speed of the colour reduction and the LZW coder on full pages, the work
// done for every picture of every page. Run by hand:
//   cmake -DQL_BENCH=ON -DCMAKE_BUILD_TYPE=Release ... && bench/gif/bench_gif
// Goals: octree reduction with its nearest-colour lookup >= 40 Mpixel/s,
// LZW coding >= 100 MB of pixels/s, both on one core.
#include "engine/conversion/ImageTypeChoice.h"
#include "engine/gif/reduction/ColorLookup.h"
#include "engine/gif/reduction/ColorQuantizer.h"
#include "engine/gif/reduction/ColorReduction.h"
#include "engine/gif/GIFEncoder.h"
#include "engine/gif/GIFImage.h"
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

std::unique_ptr<TBitmap> PageBitmap(const std::vector<std::uint8_t> &bgr) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(PageWidth, PageHeight);
  for (int y = 0; y < PageHeight; ++y)
    std::copy_n(&bgr[size_t(y) * PageWidth * 3], size_t(PageWidth) * 3,
                static_cast<std::uint8_t *>(bitmap->ScanLine(y)));
  return bitmap;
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

// The reduction on the page writer's own road: the GIF image the picture
// saving prepares (quantizer settings, reduction, assignment to its frame).
void PrepareGif(benchmark::State &state, const std::vector<std::uint8_t> &bgr, bool web) {
  auto source = PageBitmap(bgr);
  for (auto _ : state) {
    auto gif = PreparePageGif(source.get(), web);
    benchmark::DoNotOptimize(gif.get());
  }
  state.SetItemsProcessed(state.iterations() * PageWidth * PageHeight);
}
void BM_PreparePageGifFullColour(benchmark::State &state) {
  static const auto page = FullColourPage();
  PrepareGif(state, page, false);
}
void BM_PreparePageGifDocument(benchmark::State &state) {
  static const auto page = DocumentPage();
  PrepareGif(state, page, false);
}
void BM_PreparePageGifWebFullColour(benchmark::State &state) {
  static const auto page = FullColourPage();
  PrepareGif(state, page, true);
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
BENCHMARK(BM_PreparePageGifFullColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreparePageGifDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreparePageGifWebFullColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwFullColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasurePageGif)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
