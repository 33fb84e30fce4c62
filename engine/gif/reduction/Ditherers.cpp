#include "engine/gif/reduction/Ditherers.h"

#include <algorithm>

// ---- error rows ---------------------------------------------------------------------

TDitherErrorRows::TDitherErrorRows(int Rows, int Width, int Margin)
    : FRows(size_t(Rows),
            std::vector<std::int32_t>(size_t(std::max(Width, 0)) + 2 * size_t(Margin))),
      FMargin(Margin) {}

void TDitherErrorRows::Shift() {
  std::fill(FRows.front().begin(), FRows.front().end(), 0);
  std::rotate(FRows.begin(), FRows.begin() + 1, FRows.end());
}

// ---- the common walk ----------------------------------------------------------------

TErrorDiffusionDitherer::TErrorDiffusionDitherer(int Width, TColorLookup &Lookup, int Rows,
                                                 int Margin, int Divisor)
    : TDitherEngine(Width, Lookup), FErrors{TDitherErrorRows(Rows, Width, Margin),
                                            TDitherErrorRows(Rows, Width, Margin),
                                            TDitherErrorRows(Rows, Width, Margin)},
      FDivisor(Divisor) {}

std::int32_t TErrorDiffusionDitherer::Pending(int Channel, int Column) {
  return Row(Channel, 0)[Column];
}

BYTE TErrorDiffusionDitherer::Dither(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) {
  int column = FColumn;
  int step = FDirection;
  // A caller that walks off the row gets the plain answer; the rows have
  // no entries there.
  if (column < 0 || column >= FWidth)
    return TDitherEngine::Dither(Red, Green, Blue, R, G, B);
  const int source[3] = {Red, Green, Blue};
  int value[3];
  for (int c = 0; c < 3; ++c) {
    // The division truncates toward zero, as the rounding expects.
    int v = source[c] + (Pending(c, column) + FDivisor / 2) / FDivisor;
    value[c] = std::clamp(v, 0, 255);
  }
  BYTE index = TDitherEngine::Dither(BYTE(value[0]), BYTE(value[1]), BYTE(value[2]), R, G, B);
  const int chosen[3] = {R, G, B};
  for (int c = 0; c < 3; ++c)
    Spread(c, column, step, value[c] - chosen[c]);
  return index;
}

void TErrorDiffusionDitherer::NextLine() {
  for (TDitherErrorRows &rows : FErrors)
    rows.Shift();
  TDitherEngine::NextLine();
}

// ---- Floyd-Steinberg ----------------------------------------------------------------

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int Width, TColorLookup &Lookup)
    : TErrorDiffusionDitherer(Width, Lookup, 1, 1, 16) {}

std::int32_t TFloydSteinbergDitherer::Pending(int Channel, int Column) {
  return Row(Channel, 0)[Column] + FSums[Channel].ahead;
}

void TFloydSteinbergDitherer::Spread(int Channel, int Column, int Step, std::int32_t Error) {
  Running &sums = FSums[Channel];
  // The entry behind is now final for the next row; before the first
  // pixel of a row it is the margin.
  Row(Channel, 0)[Column - Step] = sums.below + 3 * Error;
  sums.below = sums.beyond + 5 * Error;
  sums.beyond = Error;
  sums.ahead = 7 * Error;
  FLastColumn = Column;
  FLastStep = Step;
}

void TFloydSteinbergDitherer::Flush() {
  if (FLastColumn >= 0)
    for (int c = 0; c < 3; ++c) {
      // What lies beyond the last pixel falls off the row.
      Row(c, 0)[FLastColumn] = FSums[c].below;
      Row(c, 0)[FLastColumn + FLastStep] = 0;
    }
  for (Running &sums : FSums)
    sums = Running{};
  FLastColumn = -1;
}

void TFloydSteinbergDitherer::NextLine() {
  Flush();
  TDitherEngine::NextLine();
}

// ---- the five by three kernels ------------------------------------------------------

void TStuckiDitherer::Propagate(std::int32_t *Row0, std::int32_t *Row1, std::int32_t Error,
                                std::int32_t *Row2, int Step) {
  if (Error == 0)
    return;
  const int s = Step;
  Row0[s] += 8 * Error;
  Row0[2 * s] += 4 * Error;
  Row1[-2 * s] += 2 * Error;
  Row1[-s] += 4 * Error;
  Row1[0] += 8 * Error;
  Row1[s] += 4 * Error;
  Row1[2 * s] += 2 * Error;
  Row2[-2 * s] += Error;
  Row2[-s] += 2 * Error;
  Row2[0] += 4 * Error;
  Row2[s] += 2 * Error;
  Row2[2 * s] += Error;
}

void TSierraDitherer::Propagate(std::int32_t *Row0, std::int32_t *Row1, std::int32_t Error,
                                std::int32_t *Row2, int Step) {
  if (Error == 0)
    return;
  const int s = Step;
  Row0[s] += 5 * Error;
  Row0[2 * s] += 3 * Error;
  Row1[-2 * s] += 2 * Error;
  Row1[-s] += 4 * Error;
  Row1[0] += 5 * Error;
  Row1[s] += 4 * Error;
  Row1[2 * s] += 2 * Error;
  Row2[-s] += 2 * Error;
  Row2[0] += 3 * Error;
  Row2[s] += 2 * Error;
}

void TJaJuNiDitherer::Propagate(std::int32_t *Row0, std::int32_t *Row1, std::int32_t Error,
                                std::int32_t *Row2, int Step) {
  if (Error == 0)
    return;
  const int s = Step;
  Row0[s] += 7 * Error;
  Row0[2 * s] += 5 * Error;
  Row1[-2 * s] += 3 * Error;
  Row1[-s] += 5 * Error;
  Row1[0] += 7 * Error;
  Row1[s] += 5 * Error;
  Row1[2 * s] += 3 * Error;
  Row2[-2 * s] += Error;
  Row2[-s] += 3 * Error;
  Row2[0] += 5 * Error;
  Row2[s] += 3 * Error;
  Row2[2 * s] += Error;
}

// ---- Stevenson-Arce and Burkes ------------------------------------------------------

void TSteveArcheDitherer::Spread(int Channel, int Column, int Step, std::int32_t Error) {
  if (Error == 0)
    return;
  const int s = Step;
  std::int32_t *row0 = Row(Channel, 0) + Column;
  std::int32_t *row1 = Row(Channel, 1) + Column;
  std::int32_t *row2 = Row(Channel, 2) + Column;
  std::int32_t *row3 = Row(Channel, 3) + Column;
  row0[2 * s] += 32 * Error;
  row1[-3 * s] += 12 * Error;
  row1[-s] += 26 * Error;
  row1[s] += 30 * Error;
  row1[3 * s] += 16 * Error;
  row2[-2 * s] += 12 * Error;
  row2[0] += 26 * Error;
  row2[2 * s] += 12 * Error;
  row3[-3 * s] += 5 * Error;
  row3[-s] += 12 * Error;
  row3[s] += 12 * Error;
  row3[3 * s] += 5 * Error;
}

void TBurkesDitherer::Spread(int Channel, int Column, int Step, std::int32_t Error) {
  if (Error == 0)
    return;
  const int s = Step;
  std::int32_t *row0 = Row(Channel, 0) + Column;
  std::int32_t *row1 = Row(Channel, 1) + Column;
  row0[s] += 8 * Error;
  row0[2 * s] += 4 * Error;
  row1[-2 * s] += 2 * Error;
  row1[-s] += 4 * Error;
  row1[0] += 8 * Error;
  row1[s] += 4 * Error;
  row1[2 * s] += 2 * Error;
}

// ---- choice by method ---------------------------------------------------------------

std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMode Method, int Width, TColorLookup &Lookup) {
  switch (Method) {
  case NearestColor:
    return std::make_unique<TDitherEngine>(Width, Lookup);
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
  }
  return nullptr;
}
