// Ternary raster operations: bit i of the operation index gives the result
// for pattern, source and destination bits i = P*4 + S*2 + D.
#include "platform/gdi/GdiBitmaps.h"

namespace ql {

std::uint32_t Rop3(BYTE rop3, std::uint32_t d, std::uint32_t s, std::uint32_t p) {
  switch (rop3) { // the common ones without the general sum
  case 0x00:
    return 0;
  case 0xFF:
    return 0xFFFFFFFFu;
  case 0xCC:
    return s;
  case 0xF0:
    return p;
  case 0xAA:
    return d;
  case 0x55:
    return ~d;
  case 0x33:
    return ~s;
  case 0x88:
    return s & d;
  case 0xEE:
    return s | d;
  case 0x66:
    return s ^ d;
  case 0x5A:
    return p ^ d;
  case 0xC0:
    return p & s;
  case 0xBB:
    return ~s | d;
  case 0x44:
    return s & ~d;
  case 0x11:
    return ~(s | d);
  case 0xB8:
    return (p & ~s) | (d & s);
  case 0xE2:
    return (d & ~s) | (p & s);
  default:
    break;
  }
  std::uint32_t result = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((rop3 >> i) & 1))
      continue;
    std::uint32_t term = (i & 4) ? p : ~p;
    term &= (i & 2) ? s : ~s;
    term &= (i & 1) ? d : ~d;
    result |= term;
  }
  return result;
}

bool RopUsesSource(BYTE rop3) {
  return ((rop3 >> 2) ^ rop3) & 0x33;
}

bool RopUsesPattern(BYTE rop3) {
  return ((rop3 >> 4) ^ rop3) & 0x0F;
}

} // namespace ql
