#pragma once
// The plain nearest-colour engine: walks rows alternately left to right and
// right to left and asks its lookup for every pixel. The error-diffusion
// ditherers derive from it.
#include "platform/gdi/WinGdiTypes.h"

class TColorLookup;

class TDitherEngine {
public:
  TDitherEngine(int Width, TColorLookup &Lookup) : FLookup(Lookup), FWidth(Width) {}
  virtual ~TDitherEngine() = default;
  TDitherEngine(const TDitherEngine &) = delete;
  TDitherEngine &operator=(const TDitherEngine &) = delete;

  virtual BYTE Dither(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B);
  virtual void NextLine();

  int Column() const { return FColumn; }
  int Direction() const { return FDirection; }
  int Width() const { return FWidth; }
  TColorLookup &Lookup() const { return FLookup; }

protected:
  TColorLookup &FLookup;
  int FWidth;
  int FDirection = 1;
  int FColumn = 0;
};
