#pragma once
// A colour channel of a 16- or 32-bit pixel held under a bit mask
// (BI_BITFIELDS): the run of bits from the mask's lowest set bit, scaled to
// 8 bits and back.
#include "platform/base/WinTypes.h"

namespace ql {

struct MaskField {
  int shift = 0; // the mask's lowest set bit
  int width = 0; // set bits from there on (0 for an empty mask)
};

inline MaskField FieldOfMask(DWORD mask) {
  MaskField f;
  if (mask == 0)
    return f;
  while (!((mask >> f.shift) & 1))
    ++f.shift;
  while (f.shift + f.width < 32 && ((mask >> (f.shift + f.width)) & 1))
    ++f.width;
  return f;
}

// The field of value under mask scaled to 8 bits; a narrower field has its
// high bits replicated, so that full scale stays full scale.
inline BYTE ExpandMaskField(DWORD value, DWORD mask) {
  const MaskField f = FieldOfMask(mask);
  if (f.width == 0)
    return 0;
  const DWORD v = (value >> f.shift) & (f.width >= 32 ? 0xFFFFFFFFu : (1u << f.width) - 1);
  if (f.width >= 8)
    return BYTE(v >> (f.width - 8));
  DWORD r = 0;
  int filled = 0;
  while (filled < 8) {
    r = (r << f.width) | v;
    filled += f.width;
  }
  return BYTE(r >> (filled - 8));
}

// An 8-bit channel value placed in the field of mask.
inline DWORD PackMaskField(BYTE value, DWORD mask) {
  const MaskField f = FieldOfMask(mask);
  if (f.width == 0)
    return 0;
  const DWORD v = f.width >= 8 ? DWORD(value) << (f.width - 8) : DWORD(value) >> (8 - f.width);
  return (v << f.shift) & mask;
}

} // namespace ql
