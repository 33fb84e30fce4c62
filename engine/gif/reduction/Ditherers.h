#pragma once
// The engines that walk the rows for a dither method: the plain
// nearest-colour engine and the error-diffusion ditherers. Each ditherer
// adds the error its kernel carries to a pixel, asks the lookup, and spreads
// the new error over the pixels still to come, mirrored with the serpentine
// walk of the engine.
#include "engine/gif/reduction/ColorReduction.h"
#include "engine/gif/reduction/DitherEngine.h"

#include <cstdint>
#include <memory>
#include <vector>

// One colour channel's error rows: entry Margin + x is pixel x, so that a
// kernel reaching past either edge lands in the margin and is dropped.
class TDitherErrorRows {
public:
  TDitherErrorRows(int Rows, int Width, int Margin);
  std::int32_t *Row(int Index) { return FRows[size_t(Index)].data() + FMargin; }
  // Clears row 0 and moves it to the end: every row moves up by one.
  void Shift();

private:
  std::vector<std::vector<std::int32_t>> FRows;
  int FMargin;
};

// Base of the diffusing ditherers: the divisor, the rounding added before
// dividing, and the rows of the three channels.
class TErrorDiffusionDitherer : public TDitherEngine {
public:
  BYTE Dither(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) override;
  void NextLine() override;

protected:
  TErrorDiffusionDitherer(int Width, TColorLookup &Lookup, int Rows, int Margin, int Divisor);
  // The error gathered so far for pixel Column of the current row.
  virtual std::int32_t Pending(int Channel, int Column);
  // Spreads one channel's error from pixel Column; Step is the walk
  // direction, so +Step is the pixel that comes next.
  virtual void Spread(int Channel, int Column, int Step, std::int32_t Error) = 0;

  std::int32_t *Row(int Channel, int Index) { return FErrors[Channel].Row(Index); }
  int Divisor() const { return FDivisor; }

private:
  TDitherErrorRows FErrors[3];
  int FDivisor;
};

// Floyd-Steinberg (7 / 3 5 1, over 16). One row per channel, used in place:
// ahead of the walk it holds what the row above left for this row, behind
// it what this row leaves for the next; three running sums per channel
// carry the 7-, 5- and 1-weighted parts until their entries are final.
class TFloydSteinbergDitherer : public TErrorDiffusionDitherer {
public:
  TFloydSteinbergDitherer(int Width, TColorLookup &Lookup);
  void NextLine() override;

protected:
  std::int32_t Pending(int Channel, int Column) override;
  void Spread(int Channel, int Column, int Step, std::int32_t Error) override;

private:
  void Flush();
  struct Running {
    std::int32_t ahead = 0;  // 7 x error, for the next pixel of this row
    std::int32_t below = 0;  // pending sum for the entry under this pixel
    std::int32_t beyond = 0; // pending sum for the entry under the next pixel
  } FSums[3];
  int FLastColumn = -1;
  int FLastStep = 1;
};

// Base of the kernels five pixels wide and three rows deep.
class T5by3Ditherer : public TErrorDiffusionDitherer {
protected:
  T5by3Ditherer(int Width, TColorLookup &Lookup, int Divisor)
      : TErrorDiffusionDitherer(Width, Lookup, 3, 2, Divisor) {}
  void Spread(int Channel, int Column, int Step, std::int32_t Error) override {
    Propagate(Row(Channel, 0) + Column, Row(Channel, 1) + Column, Error, Row(Channel, 2) + Column,
              Step);
  }
  // Row0, Row1 and Row2 point at the pixel's column in the current row and
  // the two below it.
  virtual void Propagate(std::int32_t *Row0, std::int32_t *Row1, std::int32_t Error,
                         std::int32_t *Row2, int Step) = 0;
};

// Stucki (8 4 / 2 4 8 4 2 / 1 2 4 2 1, over 42).
class TStuckiDitherer : public T5by3Ditherer {
public:
  TStuckiDitherer(int Width, TColorLookup &Lookup) : T5by3Ditherer(Width, Lookup, 42) {}

protected:
  void Propagate(std::int32_t *Row0, std::int32_t *Row1, std::int32_t Error, std::int32_t *Row2,
                 int Step) override;
};

// Sierra (5 3 / 2 4 5 4 2 / 2 3 2, over 32).
class TSierraDitherer : public T5by3Ditherer {
public:
  TSierraDitherer(int Width, TColorLookup &Lookup) : T5by3Ditherer(Width, Lookup, 32) {}

protected:
  void Propagate(std::int32_t *Row0, std::int32_t *Row1, std::int32_t Error, std::int32_t *Row2,
                 int Step) override;
};

// Jarvis, Judice and Ninke (7 5 / 3 5 7 5 3 / 1 3 5 3 1, over 48).
class TJaJuNiDitherer : public T5by3Ditherer {
public:
  TJaJuNiDitherer(int Width, TColorLookup &Lookup) : T5by3Ditherer(Width, Lookup, 48) {}

protected:
  void Propagate(std::int32_t *Row0, std::int32_t *Row1, std::int32_t Error, std::int32_t *Row2,
                 int Step) override;
};

// Stevenson and Arce: a sparse kernel seven pixels wide and four rows deep,
// over 200.
class TSteveArcheDitherer : public TErrorDiffusionDitherer {
public:
  TSteveArcheDitherer(int Width, TColorLookup &Lookup)
      : TErrorDiffusionDitherer(Width, Lookup, 4, 3, 200) {}

protected:
  void Spread(int Channel, int Column, int Step, std::int32_t Error) override;
};

// Burkes (8 4 / 2 4 8 4 2, over 32).
class TBurkesDitherer : public TErrorDiffusionDitherer {
public:
  TBurkesDitherer(int Width, TColorLookup &Lookup)
      : TErrorDiffusionDitherer(Width, Lookup, 2, 2, 32) {}

protected:
  void Spread(int Channel, int Column, int Step, std::int32_t Error) override;
};

// The engine of a dither method: the plain nearest-colour engine for
// NearestColor, a ditherer for the others; none for a method this unit does
// not know, which leaves the reduction's result empty.
std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMode Method, int Width, TColorLookup &Lookup);
