#include "engine/gif/HashTable.h"

#include <cstring>

THashTable::THashTable() : FSlots(new std::uint32_t[HashSize]) {
  Clear();
}

void THashTable::Clear() {
  std::memset(FSlots.get(), 0xFF, HashSize * sizeof(std::uint32_t));
}
