#pragma once
// The LZW coder's string table: open addressing over a fixed block of slots,
// probed in place so that coding allocates nothing per string.
#include <cstdint>
#include <memory>

class THashTable {
public:
  static constexpr int HashSize = 8009;

  THashTable();
  THashTable(const THashTable &) = delete;
  THashTable &operator=(const THashTable &) = delete;

  void Clear();
  // Key is (prefix code shl 8) or pixel, at most 20 bits; Code 0..4095.
  void Insert(std::uint32_t Key, int Code) {
    int slot = Hash(Key);
    while ((FSlots[slot] >> 12) != EmptyKey)
      slot = NextProbe(slot);
    FSlots[slot] = (Key << 12) | (std::uint32_t(Code) & 0xFFF);
  }
  // The stored code, or -1 when the key is absent.
  int Lookup(std::uint32_t Key) const {
    int slot;
    return Find(Key, slot);
  }
  // Lookup that also gives the slot where the probe ended: the key's slot,
  // or the empty slot where Insert would put it.
  int Find(std::uint32_t Key, int &Slot) const {
    int slot = Hash(Key);
    for (;;) {
      std::uint32_t stored = FSlots[slot] >> 12;
      if (stored == Key) {
        Slot = slot;
        return int(FSlots[slot] & 0xFFF);
      }
      if (stored == EmptyKey) {
        Slot = slot;
        return -1;
      }
      slot = NextProbe(slot);
    }
  }
  // Stores Key at the empty slot Find reported, as Insert would.
  void InsertAt(int Slot, std::uint32_t Key, int Code) {
    FSlots[Slot] = (Key << 12) | (std::uint32_t(Code) & 0xFFF);
  }

  static int Hash(std::uint32_t Key) { return int(((Key >> 4) ^ Key) % HashSize); }
  // Double the slot modulo the table size (slot 0 steps to the last slot);
  // 2 has order 4004 modulo 8009, more than the keys one table ever holds,
  // so a probe always meets an empty slot.
  static int NextProbe(int Slot) {
    int next = Slot == 0 ? -1 : Slot - (HashSize - Slot);
    return next < 0 ? next + HashSize : next;
  }

private:
  static constexpr std::uint32_t EmptyKey = 0xFFFFF;
  std::unique_ptr<std::uint32_t[]> FSlots;
};
