#pragma once
// The engines that walk the rows for a dither method: the plain
// nearest-colour engine and the error-diffusion ditherers, one engine that
// each kernel, written as a table of weights, drives. The kernel is mirrored
// with the serpentine walk of the engine.
#include "engine/gif/reduction/ColorReduction.h"
#include "engine/gif/reduction/DitherEngine.h"

#include <cstdint>
#include <memory>
#include <span>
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

// One weight of a kernel: the share of a pixel's error that goes to the
// pixel Dx further on in the walk direction (negative: behind) and Dy rows
// below.
struct TDitherTap {
  int Dx;
  int Dy;
  int Weight;
};

// An error-diffusion kernel: its weights and the divisor they add up to.
struct TDitherKernel {
  int Divisor;
  std::span<const TDitherTap> Taps;
};

// The published kernel of a diffusing dither method (FloydSteinberg ..
// Burkes); none for NearestColor or a method this unit does not know.
const TDitherKernel *DitherKernel(TDitherMode Method);

// A diffusing ditherer: adds the error its kernel carried to a pixel
// (rounded, the division truncating toward zero, then clamped), asks the
// lookup, and spreads the pixel's new error over the pixels still to come.
// It keeps one error row per kernel row and channel, with a margin as wide
// as the kernel reaches sideways.
class TErrorDiffusionDitherer : public TDitherEngine {
public:
  TErrorDiffusionDitherer(int Width, TColorLookup &Lookup, const TDitherKernel &Kernel);
  BYTE Dither(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) override;
  void NextLine() override;

private:
  // Spreads one channel's error from pixel Column; Step is the walk
  // direction, so +Step is the pixel that comes next.
  void Spread(int Channel, int Column, int Step, std::int32_t Error);

  const TDitherKernel &FKernel;
  TDitherErrorRows FErrors[3];
};

// The ditherers under the names of their methods, each its published kernel
// driving the one engine above.
template <TDitherMode Method> class TKernelDitherer : public TErrorDiffusionDitherer {
public:
  TKernelDitherer(int Width, TColorLookup &Lookup)
      : TErrorDiffusionDitherer(Width, Lookup, *DitherKernel(Method)) {}
};
using TFloydSteinbergDitherer = TKernelDitherer<FloydSteinberg>;
using TStuckiDitherer = TKernelDitherer<Stucki>;
using TSierraDitherer = TKernelDitherer<Sierra>;
using TJaJuNiDitherer = TKernelDitherer<JarvisJudiceNinke>;
using TSteveArcheDitherer = TKernelDitherer<StevensonArce>;
using TBurkesDitherer = TKernelDitherer<Burkes>;

// The engine of a dither method: the plain nearest-colour engine for
// NearestColor, a ditherer for the others; none for a method this unit does
// not know, which leaves the reduction's result empty.
std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMode Method, int Width, TColorLookup &Lookup);
