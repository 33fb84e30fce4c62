/*
 * Each pixel asks the lookup and moves the column one step; NextLine reverses the direction and
 * starts from the row's other end.
 */
#include "engine/gif/reduction/DitherEngine.h"

#include "engine/gif/reduction/ColorLookup.h"

BYTE TDitherEngine::Dither(BYTE Red, BYTE Green, BYTE Blue, BYTE &R, BYTE &G, BYTE &B) {
  BYTE index = FLookup.Lookup(Red, Green, Blue, R, G, B);
  FColumn += FDirection;
  return index;
}

void TDitherEngine::NextLine() {
  FDirection = -FDirection;
  FColumn = FDirection == 1 ? 0 : FWidth - 1;
}
