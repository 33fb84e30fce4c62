#include "engine/gif/HashTable.h"

#include <cstring>

THashTable::THashTable() : FSlots(new std::uint32_t[HashSize]) {
  Clear();
}

void THashTable::Clear() {
  std::memset(FSlots.get(), 0xFF, HashSize * sizeof(std::uint32_t));
}

void THashTable::Insert(std::uint32_t Key, int Code) {
  int slot = Hash(Key);
  while ((FSlots[slot] >> 12) != EmptyKey)
    slot = NextProbe(slot);
  FSlots[slot] = (Key << 12) | (std::uint32_t(Code) & 0xFFF);
}

int THashTable::Lookup(std::uint32_t Key) const {
  int slot = Hash(Key);
  for (;;) {
    std::uint32_t entry = FSlots[slot];
    std::uint32_t stored = entry >> 12;
    if (stored == EmptyKey)
      return -1;
    if (stored == Key)
      return int(entry & 0xFFF);
    slot = NextProbe(slot);
  }
}
