#include "engine/gif/GIFEncoder.h"

#include "engine/gif/GIFException.h"
#include "engine/gif/GIFStreamHelpers.h"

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

void TGIFEncoder::WriteCode(int Code) {
  if (BitCount >= 1)
    CodeBuffer = (std::uint32_t(Code) << BitCount) | (CodeBuffer & ((1u << BitCount) - 1));
  else
    CodeBuffer = std::uint32_t(Code);
  BitCount += CodeWidth;
  while (BitCount >= 8) {
    Writer->WriteByte(BYTE(CodeBuffer));
    CodeBuffer >>= 8;
    BitCount -= 8;
  }
  if (Code == EndCode)
    while (BitCount > 0) {
      Writer->WriteByte(BYTE(CodeBuffer));
      CodeBuffer >>= 8;
      BitCount -= 8;
    }
}

void TGIFEncoder::ResetCodes() {
  ClearPending = true;
  WriteCode(ClearCode);
}

void TLZWEncoder::WriteCode(int Code) {
  TGIFEncoder::WriteCode(Code);
  if (ClearPending) {
    CodeWidth = InitialCodeWidth;
    MaxCode = MaxCodeForWidth(CodeWidth);
    ClearPending = false;
  } else if (NextCode > MaxCode) {
    ++CodeWidth;
    MaxCode = CodeWidth == 12 ? std::int16_t(4096) : MaxCodeForWidth(CodeWidth);
  }
}

void TLZWEncoder::ResetCodes() {
  TGIFEncoder::ResetCodes();
  HashTable->Clear();
  NextCode = std::int16_t(ClearCode + 2);
}

void TLZWEncoder::EncodePixels() {
  HashTable = std::make_unique<THashTable>();
  struct Release {
    std::unique_ptr<THashTable> &table;
    ~Release() { table.reset(); }
  } release{HashTable};

  ResetCodes();
  PixelPointer = Pixels;
  Prefix = std::int16_t(TakePixel());
  while (AdvancePixel()) {
    int pixel = TakePixel();
    std::uint32_t key = (std::uint32_t(Prefix) << 8) | std::uint32_t(pixel);
    int code = HashTable->Lookup(key);
    if (code >= 0) {
      Prefix = std::int16_t(code);
      continue;
    }
    WriteCode(Prefix);
    Prefix = std::int16_t(pixel);
    if (NextCode < 4095) {
      HashTable->Insert(key, NextCode);
      ++NextCode;
    } else {
      ResetCodes();
    }
  }
  WriteCode(Prefix);
}
