#pragma once
// The engine that walks the rows for a dither method.
#include "engine/gif/ColorReduction.h"
#include "engine/gif/DitherEngine.h"

#include <memory>

// The plain nearest-colour engine for NearestColor; none for a method this
// unit does not know, which leaves the reduction's result empty.
std::unique_ptr<TDitherEngine> MakeDitherer(TDitherMode Method, int Width, TColorLookup &Lookup);
