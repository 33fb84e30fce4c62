// The font engine on the hot path of page playback: realizing a font for
// the first time (the file lookup and a new size), finding a realized font
// again, measuring a line, drawing a line of one-bit glyphs.
#include "platform/gdi/text/FontMatcher.h"
#include "platform/gdi/text/TextRender.h"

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

// A face and scale not realized before, as each new font of a page is:
// every iteration asks for another horizontal scale, so none is cached.
void RealizeFirst(benchmark::State &state, const char *face) {
  LOGFONTW lf = Font(face, -50);
  double sx = 1.0;
  for (auto _ : state) {
    sx += 1e-6;
    benchmark::DoNotOptimize(ql::RealizedFont::Realize(lf, sx, 1.0));
  }
}
BENCHMARK_CAPTURE(RealizeFirst, core_face, "Times New Roman");
BENCHMARK_CAPTURE(RealizeFirst, other_face, "Verdana");

// The file lookup alone, through the stand-ins or Fontconfig.
void MatchFile(benchmark::State &state, const char *face) {
  LOGFONTW lf = Font(face, -50);
  for (auto _ : state)
    benchmark::DoNotOptimize(ql::MatchFont(lf));
}
BENCHMARK_CAPTURE(MatchFile, core_face, "Times New Roman");
BENCHMARK_CAPTURE(MatchFile, other_face, "Verdana");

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
