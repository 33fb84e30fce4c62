// The font engine on the hot path of page playback: finding a realized
// font again, measuring a line, drawing a line of one-bit glyphs.
#include "platform/gdi/TextRender.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

LOGFONTW Font(const char *face, LONG height) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  for (int i = 0; face[i]; ++i)
    lf.lfFaceName[i] = char16_t(face[i]);
  return lf;
}

const std::u32string kLine = U"The quick brown fox jumps over the lazy dog, 0123456789 times.";

void RealizeAgain(benchmark::State &state) {
  LOGFONTW lf = Font("Times New Roman", -50);
  ql::RealizedFont::Realize(lf);
  for (auto _ : state)
    benchmark::DoNotOptimize(ql::RealizedFont::Realize(lf));
}
BENCHMARK(RealizeAgain);

void MeasureLine(benchmark::State &state) {
  auto font = ql::RealizedFont::Realize(Font("Arial", -34));
  ql::TextState text;
  for (auto _ : state)
    benchmark::DoNotOptimize(ql::DeviceAdvances(*font, kLine.data(), kLine.size(), text, 1.0));
}
BENCHMARK(MeasureLine);

void DrawLine(benchmark::State &state) {
  auto font = ql::RealizedFont::Realize(Font("Arial", -34));
  GdiBitmap bitmap;
  bitmap.width = 2480;
  bitmap.height = 100;
  bitmap.stride = GdiBitmap::StrideFor(bitmap.width, 24);
  bitmap.bits.assign(size_t(bitmap.stride) * bitmap.height, 0xFF);
  ql::TextState text;
  text.bkMode = TRANSPARENT;
  ql::TextTransform identity;
  for (auto _ : state) {
    ql::TextRender render(*font, identity, text, kLine.data(), kLine.size(), 0, nullptr);
    render.Draw({&bitmap, nullptr}, 100, 20, nullptr);
  }
}
BENCHMARK(DrawLine);

} // namespace

BENCHMARK_MAIN();
