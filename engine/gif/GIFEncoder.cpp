#include "engine/gif/GIFEncoder.h"

#include "engine/gif/GIFException.h"
#include "engine/gif/GIFStreamHelpers.h"
#include "platform/base/ScopeExit.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace {
constexpr int PassStart[4] = {0, 4, 2, 1};
constexpr int PassStep[4] = {8, 8, 4, 2};
} // namespace

void TGIFEncoder::Encode(TStream &Stream, BYTE ABitsPerPixel, int AWidth, int AHeight,
                         bool AInterlaced, const BYTE *APixels, int AColorCount) {
  TargetStream = &Stream;
  BitsPerPixel = ABitsPerPixel < 2 ? 2 : ABitsPerPixel;
  Width = AWidth;
  Height = AHeight;
  Interlaced = AInterlaced;
  Pixels = APixels;
  ColorCount = AColorCount;

  InitialCodeWidth = BitsPerPixel + 1;
  WriteByte(Stream, BitsPerPixel);
  CodeWidth = InitialCodeWidth;
  MaxCode = MaxCodeForWidth(CodeWidth);
  ClearCode = std::int16_t(1 << (InitialCodeWidth - 1));
  EndCode = std::int16_t(ClearCode + 1);
  FirstCode = std::int16_t(ClearCode + 2);
  CodeBuffer = 0;
  BitCount = 0;
  PixelsLeft = Interlaced ? std::int64_t(Width) : std::int64_t(Width) * Height;
  Row = 0;
  Pass = 0;

  Writer = std::make_unique<TGIFWriter>(Stream);
  try {
    if (Pixels && Width >= 1 && Height >= 1)
      EncodePixels();
    WriteCode(EndCode);
  } catch (...) {
    // What was packed so far still goes out as a last block; no terminator.
    try {
      Writer->Finish();
    } catch (...) {
    }
    Writer.reset();
    throw;
  }
  Writer->Finish();
  Writer.reset();
  WriteByte(Stream, 0);
}

bool TGIFEncoder::AdvancePixel() {
  if (--PixelsLeft > 0)
    return true;
  if (!Interlaced)
    return false;
  PixelsLeft = Width;
  return NextInterlacedRow();
}

bool TGIFEncoder::NextInterlacedRow() {
  Row += PassStep[Pass];
  while (Row >= Height) {
    if (++Pass > 3)
      return false;
    Row = PassStart[Pass];
  }
  PixelPointer = Pixels + std::int64_t(Row) * Width;
  return true;
}

int TGIFEncoder::TakePixel() {
  int pixel = *PixelPointer++;
  if (pixel >= ColorCount)
    GIFError("Color not in color table");
  return pixel;
}

void TGIFEncoder::ResetCodes() {
  ClearPending = true;
  WriteCode(ClearCode);
}

void TLZWEncoder::ResetCodes() {
  TGIFEncoder::ResetCodes();
  HashTable->Clear();
  NextCode = std::int16_t(ClearCode + 2);
  if (Runs)
    Runs->Known = 1;
}

void TLZWEncoder::EncodePixels() {
  HashTable = std::make_unique<THashTable>();
  Runs = std::make_unique<TRunStrings>();
  const ql::ScopeExit release([this] {
    HashTable.reset();
    Runs.reset();
  });

  ResetCodes();
  PixelPointer = Pixels;
  Prefix = std::int16_t(TakePixel());
  Runs->Color = std::uint32_t(Prefix);
  Runs->Code[1] = std::uint16_t(Prefix);
  if (!Interlaced) {
    // Rows follow one another in the store: one pass over the bytes.
    CodePixels(PixelPointer, Pixels + std::int64_t(Width) * Height);
  } else {
    CodePixels(PixelPointer, Pixels + Width);
    while (NextInterlacedRow())
      CodePixels(PixelPointer, PixelPointer + Width);
  }
  PutCode(Prefix);
}

namespace {
// The first pixel at or above Limit, or To. Blocks are tested by their
// largest value first, which the compiler turns into vector code.
const BYTE *FindColorOutOfRange(const BYTE *From, const BYTE *To, int Limit) {
  constexpr std::ptrdiff_t Block = 64;
  while (To - From >= Block) {
    BYTE largest = 0;
    for (std::ptrdiff_t i = 0; i < Block; ++i)
      largest = std::max(largest, From[i]);
    if (largest >= Limit)
      break;
    From += Block;
  }
  while (From < To && *From < Limit)
    ++From;
  return From;
}

// How many of the pixels from From on, at most Limit and before To, have
// the given colour: eight at a time while they last.
std::ptrdiff_t RunLengthOf(const BYTE *From, const BYTE *To, std::uint32_t Color,
                           std::ptrdiff_t Limit) {
  const BYTE *end = To - From > Limit ? From + Limit : To;
  const std::uint64_t repeated = std::uint64_t(Color) * 0x0101010101010101ull;
  const BYTE *p = From;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (const std::uint64_t differs = word ^ repeated; differs != 0) {
      if constexpr (std::endian::native == std::endian::little)
        return p - From + std::countr_zero(differs) / 8;
      break;
    }
  }
  while (p < end && *p == Color)
    ++p;
  return p - From;
}

} // namespace

// The lookups of a run through the strings of the colour would all find
// them.
std::ptrdiff_t TLZWEncoder::FollowRun(TRunStrings &Runs, std::uint32_t Prefix,
                                      std::uint32_t NextCode, const BYTE *p, const BYTE *To) {
  if (Prefix == Runs.Code[std::size_t(Runs.Known)])
    Runs.Code[std::size_t(++Runs.Known)] = std::uint16_t(NextCode - 1);
  return RunLengthOf(p + 1, To, Runs.Color, Runs.Known - 1);
}

void TLZWEncoder::CodePixels(const BYTE *From, const BYTE *To) {
  if (ColorCount > 255) {
    CodeSpan(From, To);
    return;
  }
  // Tested in chunks that stay in the cache for the coding that follows.
  constexpr std::ptrdiff_t Chunk = 16384;
  while (From < To) {
    const BYTE *chunkEnd = To - From > Chunk ? From + Chunk : To;
    const BYTE *bad = FindColorOutOfRange(From, chunkEnd, ColorCount);
    CodeSpan(From, bad);
    if (bad != chunkEnd)
      GIFError("Color not in color table");
    From = chunkEnd;
  }
}

void TLZWEncoder::CodeSpanByCode(const BYTE *From, const BYTE *To) {
  for (const BYTE *p = From; p < To; ++p) {
    std::uint32_t key = (std::uint32_t(Prefix) << 8) | std::uint32_t(*p);
    std::uint32_t slot;
    int code = HashTable->Find(key, slot);
    if (code >= 0) {
      Prefix = std::int16_t(code);
      continue;
    }
    PutCode(Prefix);
    Prefix = std::int16_t(*p);
    if (NextCode < 4095) {
      HashTable->InsertAt(slot, key, NextCode);
      ++NextCode;
    } else {
      ResetCodes();
    }
  }
}

void TLZWEncoder::CodeSpan(const BYTE *From, const BYTE *To) {
  if (From >= To)
    return;
  if (InitialCodeWidth > 12) {
    CodeSpanByCode(From, To);
    return;
  }
  THashTable &table = *HashTable;
  std::uint32_t prefix = std::uint32_t(Prefix);
  std::uint32_t nextCode = std::uint32_t(NextCode);
  int width = CodeWidth;
  std::uint32_t maxCode = std::uint32_t(MaxCode);
  const std::uint32_t clearCode = std::uint32_t(ClearCode);
  const std::uint32_t firstCode = std::uint32_t(FirstCode);
  const int initialWidth = InitialCodeWidth;
  const std::uint32_t initialMax = std::uint32_t(MaxCodeForWidth(initialWidth));

  // Codes are packed into a 64-bit word that never holds more than 7 bits
  // between codes: each code stores the whole word and moves on by its
  // complete bytes. Sixteen sub-blocks go to the writer at a time.
  constexpr std::ptrdiff_t Run = 16 * 255;
  BYTE out[Run + 16];
  BYTE *put = out;
  std::uint64_t bits = BitCount > 0 ? CodeBuffer & ((1u << BitCount) - 1) : 0;
  int bitCount = BitCount > 0 ? BitCount : 0;
  auto pack = [&](std::uint32_t code) {
    bits |= std::uint64_t(code) << bitCount;
    bitCount += width;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(put, &bits, sizeof bits);
    } else {
      for (int i = 0; i < 4; ++i)
        put[i] = BYTE(bits >> (8 * i));
    }
    put += bitCount >> 3;
    bits >>= bitCount & ~7;
    bitCount &= 7;
  };
  auto handOver = [&] {
    if (put != out)
      Writer->Write(out, int(put - out));
    put = out;
  };

  TRunStrings &runs = *Runs;
  const std::uint32_t runColor = runs.Color;

  for (const BYTE *p = From; p < To; ++p) {
    const std::uint32_t pixel = *p;
    const std::uint32_t key = (prefix << 8) | pixel;
    std::uint32_t slot = THashTable::HashOf(prefix, pixel);
    std::uint32_t stored = table.At(slot);
    while (!THashTable::Holds(stored, key)) {
      if (stored == THashTable::EmptySlot)
        goto Miss;
      slot = THashTable::NextProbe(slot);
      stored = table.At(slot);
    }
    prefix = stored & 0xFFF;
    continue;
  Miss:
    pack(prefix);
    if (nextCode > maxCode) {
      ++width;
      maxCode = width == 12 ? 4096 : (1u << width) - 1;
    }
    if (nextCode < 4095) {
      table.InsertAt(slot, key, int(nextCode));
      ++nextCode;
    } else {
      // The clear goes out at the width reached; the decoder restarts too.
      pack(clearCode);
      width = initialWidth;
      maxCode = initialMax;
      table.Clear();
      nextCode = firstCode;
      runs.Known = 1;
      prefix = clearCode; // names no string of the colour
    }
    if (pixel != runColor) [[likely]] {
      prefix = pixel;
    } else {
      const std::ptrdiff_t more = FollowRun(runs, prefix, nextCode, p, To);
      prefix = runs.Code[std::size_t(1 + more)];
      p += more;
    }
    if (put - out >= Run)
      handOver();
  }

  handOver();
  CodeBuffer = std::uint32_t(bits);
  BitCount = bitCount;
  Prefix = std::int16_t(prefix);
  NextCode = std::int16_t(nextCode);
  CodeWidth = width;
  MaxCode = std::int16_t(maxCode);
}
