#pragma once
// Reads the table-based image data of one frame: minimum code size, the
// LZW code stream in data sub-blocks, the terminator.
#include "platform/vcl/Classes.h"

#include <cstdint>
#include <functional>

class TGIFDecoder {
public:
  using TWarning = std::function<void(const char *Message)>;
  TGIFDecoder(TStream &Stream, TWarning Warning) : FStream(Stream), FWarning(std::move(Warning)) {}

  // Fills Width x Height pixels (row order; interlaced data lands on its
  // rows). Pixels the data does not reach keep what the store held.
  void Decode(std::uint8_t *Pixels, int Width, int Height, bool Interlaced);

  int ReadCode(int Width);
  int ReadLZWCode();
  int NextDecodedPixel() { return FStackTop > 0 ? FStack[--FStackTop] : ReadLZWCode(); }

private:
  bool Setup(int MinCodeSize);
  bool Refill();
  void SkipBlocks();

  TStream &FStream;
  TWarning FWarning;
  std::uint8_t FBuffer[258] = {};
  int FBitPos = 16;
  int FBitsAvailable = 16;
  int FByteCount = 2;
  bool FEndOfData = false;
  bool FZeroBlock = false;
  bool FFirst = true;
  int FMinCodeSize = 0;
  int FClearCode = 0;
  int FEndCode = 0;
  int FCodeWidth = 0;
  int FWidthLimit = 0;
  int FNextCode = 0;
  int FFirstCode = 0;
  int FPrevCode = 0;
  std::uint16_t FPrefix[4096] = {};
  std::uint16_t FSuffix[4096] = {};
  std::uint16_t FStack[8192] = {};
  int FStackTop = 0;
};
