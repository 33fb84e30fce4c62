/*
 * Starts the LZW table empty: every slot is all-ones, which marks it unused.
 */
#include "engine/gif/HashTable.h"

#include <cstring>

THashTable::THashTable() {
  Clear();
}

void THashTable::Clear() {
  std::memset(FSlots, 0xFF, sizeof FSlots);
}
