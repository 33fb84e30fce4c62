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

void TGIFEncoder::ResetCodes() {
  ClearPending = true;
  WriteCode(ClearCode);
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
  if (!Interlaced) {
    // Rows follow one another in the store: one pass over the bytes.
    const BYTE *end = Pixels + std::int64_t(Width) * Height;
    for (const BYTE *p = PixelPointer; p < end; ++p)
      if (!Step(*p))
        GIFError("Color not in color table");
  } else {
    while (AdvancePixel())
      if (!Step(TakePixel()))
        GIFError("Color not in color table");
  }
  PutCode(Prefix);
}
