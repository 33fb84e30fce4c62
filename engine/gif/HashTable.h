#pragma once
// The LZW coder's string table: open addressing over a fixed block of slots,
// probed in place so that coding allocates nothing per string.
//
// A slot holds (key shl 12) or code in one word; the key 0xFFFFF never
// occurs (prefix codes stop at 4094), so an all-ones slot is empty. The
// block is a power of two, at most a quarter full (a table holds at most
// 3837 strings between two resets), probed linearly. The hash spreads the
// prefix code by four slots, so that the children of consecutive codes do
// not crowd into one run of slots, and scatters the pixel by a multiplier,
// so that the two-pixel strings of noisy pictures spread over the whole
// block; on the coder's critical path it costs a shift and an xor, and
// nearly every probe ends at its first slot.
#include <cstdint>

class THashTable {
public:
  static constexpr int HashBits = 14;
  static constexpr int HashSize = 1 << HashBits;
  static constexpr std::uint32_t HashMask = HashSize - 1;
  static constexpr std::uint32_t EmptySlot = 0xFFFFFFFF;

  THashTable();
  THashTable(const THashTable &) = delete;
  THashTable &operator=(const THashTable &) = delete;

  void Clear();
  // Key is (prefix code shl 8) or pixel, at most 20 bits; Code 0..4095.
  void Insert(std::uint32_t Key, int Code) {
    std::uint32_t slot = Hash(Key);
    while (FSlots[slot] != EmptySlot)
      slot = NextProbe(slot);
    InsertAt(slot, Key, Code);
  }
  // The stored code, or -1 when the key is absent.
  int Lookup(std::uint32_t Key) const {
    std::uint32_t slot;
    return Find(Key, slot);
  }
  // Lookup that also gives the slot where the probe ended: the key's slot,
  // or the empty slot where Insert would put it.
  int Find(std::uint32_t Key, std::uint32_t &Slot) const {
    std::uint32_t slot = Hash(Key);
    for (;;) {
      std::uint32_t stored = FSlots[slot];
      if (Holds(stored, Key)) {
        Slot = slot;
        return int(stored & 0xFFF);
      }
      if (stored == EmptySlot) {
        Slot = slot;
        return -1;
      }
      slot = NextProbe(slot);
    }
  }
  // Stores Key at the empty slot Find reported, as Insert would.
  void InsertAt(std::uint32_t Slot, std::uint32_t Key, int Code) {
    FSlots[Slot] = (Key << 12) | (std::uint32_t(Code) & 0xFFF);
  }
  // The slot word, for the coder's inner loop.
  std::uint32_t At(std::uint32_t Slot) const { return FSlots[Slot]; }

  // The hash of (prefix shl 8) or pixel.
  static std::uint32_t Hash(std::uint32_t Key) { return HashOf((Key >> 8) & 0xFFF, Key & 0xFF); }
  // Prefix below 4096 and Pixel below 256 give a slot below HashSize
  // without a mask, which keeps the mask off the coder's critical path.
  static std::uint32_t HashOf(std::uint32_t Prefix, std::uint32_t Pixel) {
    return (Prefix << 2) ^ ((Pixel * 0x2545F491u) >> (32 - HashBits));
  }
  static_assert((0xFFFu << 2) < HashSize && (0xFFFFFFFFu >> (32 - HashBits)) < HashSize);
  static std::uint32_t NextProbe(std::uint32_t Slot) { return (Slot + 1) & HashMask; }
  static bool Holds(std::uint32_t Stored, std::uint32_t Key) { return (Stored >> 12) == Key; }

private:
  std::uint32_t FSlots[HashSize];
};
