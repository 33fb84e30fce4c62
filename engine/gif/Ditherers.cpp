/*
 * Makes the nearest-colour dither engine; other methods get none.
 */
#include "engine/gif/Ditherers.h"

std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMode Method, int Width, TColorLookup &Lookup) {
  if (Method == NearestColor)
    return std::make_unique<TDitherEngine>(Width, Lookup);
  return nullptr;
}
