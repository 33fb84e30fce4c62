/*
 * Decodes one frame's LZW image data into its pixel store. DecodeImageData prepares the store and
 * a decoder with a warning callback. Decode pulls pixels one at a time, each from the string stack
 * or from ReadLZWCode, which reads codes through ReadCode and Refill across sub-blocks. Afterwards
 * any remaining sub-blocks up to the terminator are skipped, leaving the stream after the image
 * data.
 */
#include "engine/gif/GIFDecoder.h"

#include "engine/gif/GIFException.h"
#include "engine/gif/GIFStreamHelpers.h"
#include "engine/gif/GIFSubImage.h"

#include <cstring>

namespace {
// Interlace passes: rows 0, 8, 16…, then 4, 12…, then 2, 6…, then the odd rows.
constexpr int PassStart[4] = {0, 4, 2, 1};
constexpr int PassStep[4] = {8, 8, 4, 2};
} // namespace

// For example, MinCodeSize 8 gives clear 256, end 257, width 9, width limit 512 and next code 258.
bool TGIFDecoder::Setup(int MinCodeSize) {
  // Codes are at most 12 bits wide, so a clear code must fit the table.
  if (MinCodeSize > 11)
    return false;
  FMinCodeSize = MinCodeSize;
  FClearCode = 1 << MinCodeSize;
  FEndCode = FClearCode + 1;
  FCodeWidth = MinCodeSize + 1;
  FWidthLimit = 2 * FClearCode;
  FNextCode = FClearCode + 2;
  return true;
}

bool TGIFDecoder::Refill() {
  // The last two bytes of the previous block move to the front so a code spanning blocks stays
  // readable; the bit position is rebased to match. With 10 data bytes before, bit 93 of 96
  // becomes 93 − 96 + 16 = 13, the same bit in its moved byte.
  FBuffer[0] = FBuffer[FByteCount - 2];
  FBuffer[1] = FBuffer[FByteCount - 1];
  BYTE length = 0;
  if (FStream.Read(&length, 1) != 1)
    return false;
  // A zero-length block is the terminator; FZeroBlock records it was consumed so nothing is
  // skipped later.
  if (length == 0) {
    FZeroBlock = true;
    FEndOfData = true;
  } else {
    long long left = FStream.Size() - FStream.Position();
    if (left < length) {
      FWarning("Premature end of data");
      length = BYTE(left < 0 ? 0 : left);
    }
    ReadCheck(FStream, FBuffer + 2, length);
    if (length == 0)
      FEndOfData = true;
  }
  FByteCount = 2 + length;
  FBitPos = FBitPos - FBitsAvailable + 16;
  FBitsAvailable = FByteCount * 8;
  return true;
}

int TGIFDecoder::ReadCode(int Width) {
  // The first call yields a clear code without reading, so the tables are set up even when the
  // data does not begin with one.
  if (FFirst) {
    FFirst = false;
    return FClearCode;
  }
  while (FBitPos + Width >= FBitsAvailable) {
    if (FEndOfData) {
      if (FBitPos + Width <= FBitsAvailable)
        break; // the last code ends exactly with the data
      if (FBitPos >= FBitsAvailable)
        FWarning("Decoder bit buffer under-run");
      return -1;
    }
    if (!Refill())
      return -1;
    if (FBitPos + Width <= FBitsAvailable)
      break;
  }
  int code = 0;
  for (int i = 0; i < Width; ++i) {
    int bit = FBitPos + i;
    // Codes are packed least significant bit first: bit i comes from bit (pos+i)&7 of byte
    // (pos+i)>>3.
    code |= ((FBuffer[bit >> 3] >> (bit & 7)) & 1) << i;
  }
  FBitPos += Width;
  return code;
}

void TGIFDecoder::SkipBlocks() {
  BYTE scratch[255];
  for (;;) {
    BYTE length = 0;
    if (FStream.Read(&length, 1) != 1 || length == 0)
      break;
    if (FStream.Read(scratch, length) != length)
      break;
  }
  FZeroBlock = true;
  FEndOfData = true;
}

// Returns the first pixel of the next string, leaving the rest on the stack; −1 when data runs
// out, −2 on the end code.
int TGIFDecoder::ReadLZWCode() {
  int code = ReadCode(FCodeWidth);
  if (code < 0)
    return code;
  if (code == FClearCode) {
    for (int i = 0; i < 4096; ++i) {
      FPrefix[i] = 0;
      FSuffix[i] = i < FClearCode ? std::uint16_t(i) : 0;
    }
    FCodeWidth = FMinCodeSize + 1;
    FWidthLimit = 2 * FClearCode;
    FNextCode = FClearCode + 2;
    FStackTop = 0;
    do {
      code = ReadCode(FCodeWidth);
    } while (code == FClearCode);
    if (code < 0)
      return code;
    if (code == FEndCode) {
      if (!FZeroBlock)
        SkipBlocks();
      return -2;
    }
    FFirstCode = code;
    FPrevCode = code;
    return code;
  }
  if (code == FEndCode) {
    if (!FZeroBlock)
      SkipBlocks();
    return -2;
  }
  int incode = code;
  // A code not yet in the table names the previous string plus that string's own first pixel.
  if (code >= FNextCode) {
    FStack[FStackTop++] = std::uint16_t(FFirstCode);
    code = FPrevCode;
  }
  while (code >= FClearCode) {
    // Each string is at most one pixel longer than its prefix, so a chain
    // longer than the table means the data built a loop.
    if (FStackTop >= 4097 || FPrefix[code] == code)
      GIFError("Circular decoder table entry");
    FStack[FStackTop++] = FSuffix[code];
    code = FPrefix[code];
  }
  FFirstCode = FSuffix[code];
  FStack[FStackTop++] = std::uint16_t(FFirstCode);
  // With all 4096 entries used, nothing more is added and the width stays 12 bits.
  if (FNextCode <= 4095) {
    FPrefix[FNextCode] = std::uint16_t(FPrevCode);
    FSuffix[FNextCode] = std::uint16_t(FFirstCode);
    ++FNextCode;
    if (FNextCode >= FWidthLimit && FWidthLimit <= 4095) {
      FWidthLimit *= 2;
      ++FCodeWidth;
    }
  }
  FPrevCode = incode;
  // The stack holds the string last pixel first, so popping yields pixels in order.
  return FStack[--FStackTop];
}

void TGIFDecoder::Decode(std::uint8_t *Pixels, int Width, int Height, bool Interlaced) {
  BYTE size = 0;
  if (FStream.Read(&size, 1) != 1)
    return;
  if (!Setup(size)) {
    FWarning("Decoder bit buffer under-run");
    SkipBlocks();
    return;
  }
  // Stops at the first negative value, leaving the rest of the row as it was.
  auto fillRow = [&](int row) {
    std::uint8_t *dst = Pixels + size_t(row) * size_t(Width);
    for (int x = 0; x < Width; ++x) {
      int value = NextDecodedPixel();
      if (value < 0)
        return false;
      dst[x] = std::uint8_t(value);
    }
    return true;
  };
  bool more = true;
  if (Interlaced) {
    for (int pass = 0; pass < 4 && more; ++pass)
      for (int row = PassStart[pass]; row < Height && more; row += PassStep[pass])
        more = fillRow(row);
  } else {
    for (int row = 0; row < Height && more; ++row)
      more = fillRow(row);
  }
  // One more read after the last pixel consumes an end code that follows, which itself skips to
  // the terminator.
  NextDecodedPixel();
  if (!FZeroBlock)
    SkipBlocks();
}

void TGIFSubImage::DecodeImageData(TStream &Stream) {
  AllocatePixels();
  // Pre-filling with the transparent index makes pixels the data never reaches transparent.
  if (FData && FTransparent && FGraphicControl)
    std::memset(FData.get(), FGraphicControl->TransparentColorIndex, size_t(FDataSize));
  auto decoder =
      std::make_unique<TGIFDecoder>(Stream, [this](const char *message) { Warning(1, message); });
  // Without a store the decoder still runs with no pixels, so the image data is read past.
  if (!FData) {
    decoder->Decode(nullptr, 0, 0, false);
    return;
  }
  decoder->Decode(FData.get(), FWidth, FHeight, Interlaced());
}
