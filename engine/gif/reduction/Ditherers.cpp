/*
 * Error-diffusion dithering: each pixel gets the diffused error of its channels added, is matched
 * by the plain engine, and spreads what the match missed over the kernel's taps in rows below and
 * ahead. Each channel keeps its own set of error rows, one per kernel row. NextLine shifts these
 * rows up and reverses the walk, and taps mirror left and right on rows walked backwards.
 * MakeDitherer picks the engine for a dither mode.
 */
#include "engine/gif/reduction/Ditherers.h"

#include <algorithm>
#include <cstdlib>

// ---- error rows ---------------------------------------------------------------------

TDitherErrorRows::TDitherErrorRows(int Rows, int Width, int Margin)
    : FRows(size_t(Rows),
            std::vector<std::int32_t>(size_t(std::max(Width, 0)) + 2 * size_t(Margin))),
      FMargin(Margin) {}

void TDitherErrorRows::Shift() {
  // The current row is cleared and rotated to the back, so row 1 becomes row 0 and the new last
  // row starts at zero.
  std::fill(FRows.front().begin(), FRows.front().end(), 0);
  std::rotate(FRows.begin(), FRows.begin() + 1, FRows.end());
}

// ---- the kernels ----------------------------------------------------------------------

namespace {

// The weights as published, one line per row of the kernel.
constexpr TDitherTap FloydSteinbergTaps[] = {
    {1, 0, 7},
    {-1, 1, 3},
    {0, 1, 5},
    {1, 1, 1},
};
constexpr TDitherTap StuckiTaps[] = {
    {1, 0, 8},  {2, 0, 4},                                   //
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}, //
    {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1},
};
constexpr TDitherTap SierraTaps[] = {
    {1, 0, 5},  {2, 0, 3},                                   //
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2}, //
    {-1, 2, 2}, {0, 2, 3},  {1, 2, 2},
};
constexpr TDitherTap JarvisJudiceNinkeTaps[] = {
    {1, 0, 7},  {2, 0, 5},                                   //
    {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3}, //
    {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1},
};
constexpr TDitherTap StevensonArceTaps[] = {
    {2, 0, 32},                                       //
    {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16}, //
    {-2, 2, 12}, {0, 2, 26},  {2, 2, 12},             //
    {-3, 3, 5},  {-1, 3, 12}, {1, 3, 12}, {3, 3, 5},
};
constexpr TDitherTap BurkesTaps[] = {
    {1, 0, 8},  {2, 0, 4}, //
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
};

// The kernels follow the order of TDitherMode from FloydSteinberg to Burkes. Each divisor equals
// its kernel's weight sum, e.g. 7+3+5+1 = 16, so all of the error is passed on.
const TDitherKernel Kernels[] = {
    {16, FloydSteinbergTaps},    {42, StuckiTaps},         {32, SierraTaps},
    {48, JarvisJudiceNinkeTaps}, {200, StevensonArceTaps}, {32, BurkesTaps},
};

// Gives the error rows needed, the deepest tap plus the current row: 2 for Floyd-Steinberg and 4
// for Stevenson-Arce.
int RowsOf(const TDitherKernel &Kernel) {
  int rows = 1;
  for (const TDitherTap &t : Kernel.Taps)
    rows = std::max(rows, t.Dy + 1);
  return rows;
}

// Gives how far a tap reaches sideways, 3 for Stevenson-Arce; the rows get this much extra room on
// each side of the width.
int MarginOf(const TDitherKernel &Kernel) {
  int margin = 0;
  for (const TDitherTap &t : Kernel.Taps)
    margin = std::max(margin, std::abs(t.Dx));
  return margin;
}

} // namespace

const TDitherKernel *DitherKernel(TDitherMode Method) {
  // Nearest colour and unknown modes have no kernel.
  if (Method < FloydSteinberg || Method > Burkes)
    return nullptr;
  return &Kernels[Method - FloydSteinberg];
}

// ---- the walk -----------------------------------------------------------------------

TErrorDiffusionDitherer::TErrorDiffusionDitherer(int Width, TColorLookup &Lookup,
                                                 const TDitherKernel &Kernel)
    : TDitherEngine(Width, Lookup),
      FKernel(Kernel), FErrors{TDitherErrorRows(RowsOf(Kernel), Width, MarginOf(Kernel)),
                               TDitherErrorRows(RowsOf(Kernel), Width, MarginOf(Kernel)),
                               TDitherErrorRows(RowsOf(Kernel), Width, MarginOf(Kernel))} {}

BYTE TErrorDiffusionDitherer::Dither(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) {
  int column = FColumn;
  int step = FDirection;
  // A caller that walks off the row gets the plain answer; the rows have
  // no entries there.
  if (column < 0 || column >= FWidth)
    return TDitherEngine::Dither(Red, Green, Blue, R, G, B);
  const int divisor = FKernel.Divisor;
  const int source[3] = {Red, Green, Blue};
  int value[3];
  for (int c = 0; c < 3; ++c) {
    // The division truncates toward zero, as the rounding expects.
    int v = source[c] + (FErrors[c].Row(0)[column] + divisor / 2) / divisor;
    // The value is clamped here, so the error passed on is measured from the clamped value.
    value[c] = std::clamp(v, 0, 255);
  }
  BYTE index = TDitherEngine::Dither(BYTE(value[0]), BYTE(value[1]), BYTE(value[2]), R, G, B);
  const int chosen[3] = {R, G, B};
  for (int c = 0; c < 3; ++c)
    Spread(c, column, step, value[c] - chosen[c]);
  return index;
}

void TErrorDiffusionDitherer::Spread(int Channel, int Column, int Step, std::int32_t Error) {
  if (Error == 0)
    return;
  TDitherErrorRows &rows = FErrors[Channel];
  for (const TDitherTap &t : FKernel.Taps)
    rows.Row(t.Dy)[Column + t.Dx * Step] += Error * t.Weight;
}

void TErrorDiffusionDitherer::NextLine() {
  // All three channels shift together, so they stay on the same row.
  for (TDitherErrorRows &rows : FErrors)
    rows.Shift();
  TDitherEngine::NextLine();
}

// ---- choice by method ---------------------------------------------------------------

std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMode Method, int Width, TColorLookup &Lookup) {
  if (Method == NearestColor)
    return std::make_unique<TDitherEngine>(Width, Lookup);
  // An unknown mode gives null.
  switch (Method) {
  case FloydSteinberg:
    return std::make_unique<TFloydSteinbergDitherer>(Width, Lookup);
  case Stucki:
    return std::make_unique<TStuckiDitherer>(Width, Lookup);
  case Sierra:
    return std::make_unique<TSierraDitherer>(Width, Lookup);
  case JarvisJudiceNinke:
    return std::make_unique<TJaJuNiDitherer>(Width, Lookup);
  case StevensonArce:
    return std::make_unique<TSteveArcheDitherer>(Width, Lookup);
  case Burkes:
    return std::make_unique<TBurkesDitherer>(Width, Lookup);
  default:
    return nullptr;
  }
}
