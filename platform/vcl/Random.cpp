// The run-time library's linear congruential generator.
#include "platform/vcl/SysUtils.h"

int RandSeed = 0;

namespace {

DWORD NextRandom() {
  // Each call advances the seed as seed * 134775813 + 1 modulo 2^32, so the same RandSeed always
  // yields the same sequence.
  RandSeed = int(DWORD(RandSeed) * 134775813u + 1u);
  return DWORD(RandSeed);
}

} // namespace

void Randomize() {
  SYSTEMTIME s;
  GetSystemTime(&s);
  RandSeed = int((((s.wHour * 60u + s.wMinute) * 60u + s.wSecond) * 1000u + s.wMilliseconds) ^
                 (DWORD(GetTickCount()) << 8));
}

int Random(int range) {
  DWORD value = NextRandom();
  if (range <= 0)
    return 0;
  // The upper 32 bits of value * range lie in [0, range). For example, value 0x80000000 and range
  // 10 give 5.
  return int((ULONGLONG(value) * ULONGLONG(range)) >> 32);
}

double Random() {
  return double(NextRandom()) / 4294967296.0;
}
