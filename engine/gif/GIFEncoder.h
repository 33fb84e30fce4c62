#pragma once
// Image data of one GIF frame: the minimum code size byte, the code stream
// packed least significant bit first into data sub-blocks, the terminator.
// The number of bytes written decides the automatic image type, so code
// widths, table resets and packing are fixed exactly.
#include "engine/gif/GIFWriter.h"
#include "engine/gif/HashTable.h"

#include <array>
#include <cstdint>
#include <memory>

class TStream;

class TGIFEncoder {
public:
  TGIFEncoder() = default;
  virtual ~TGIFEncoder() = default;
  TGIFEncoder(const TGIFEncoder &) = delete;
  TGIFEncoder &operator=(const TGIFEncoder &) = delete;

  void Encode(TStream &Stream, BYTE BitsPerPixel, int Width, int Height, bool Interlaced,
              const BYTE *Pixels, int ColorCount);

  static std::int16_t MaxCodeForWidth(int Width) { return std::int16_t((1 << Width) - 1); }

protected:
  virtual void WriteCode(int Code) { PackCode(Code); }
  // The bit packer: Code at the current width, least significant bit first.
  void PackCode(int Code) {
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
  virtual void ResetCodes();
  virtual void EncodePixels() = 0;

  bool AdvancePixel();
  // Moves to the next row of the interlace order and points PixelPointer at
  // it; false when every row has been visited.
  bool NextInterlacedRow();
  // Takes the pixel under PixelPointer, checked against the colour count.
  int TakePixel();

  int ColorCount = 0;
  BYTE BitsPerPixel = 0;
  TStream *TargetStream = nullptr;
  int Width = 0;
  int Height = 0;
  bool Interlaced = false;
  const BYTE *Pixels = nullptr;
  std::unique_ptr<TGIFWriter> Writer;
  std::uint32_t CodeBuffer = 0;
  int BitCount = 0;
  bool ClearPending = false;
  int CodeWidth = 0;
  int InitialCodeWidth = 0;
  std::int16_t MaxCode = 0;
  std::int16_t ClearCode = 0;
  std::int16_t EndCode = 0;
  std::int16_t FirstCode = 0;
  const BYTE *PixelPointer = nullptr;
  std::int64_t PixelsLeft = 0;
  int Row = 0;
  int Pass = 0;
};

class TLZWEncoder final : public TGIFEncoder {
protected:
  void WriteCode(int Code) override { PutCode(Code); }
  void ResetCodes() override;
  void EncodePixels() override;

private:
  // The packing and width control of WriteCode, without the virtual call.
  void PutCode(int Code) {
    PackCode(Code);
    if (ClearPending) {
      CodeWidth = InitialCodeWidth;
      MaxCode = MaxCodeForWidth(CodeWidth);
      ClearPending = false;
    } else if (NextCode > MaxCode) {
      ++CodeWidth;
      MaxCode = CodeWidth == 12 ? std::int16_t(4096) : MaxCodeForWidth(CodeWidth);
    }
  }
  // Codes the pixels From..To after the current prefix, raising on the
  // first one outside the colour count once the codes before it are out.
  void CodePixels(const BYTE *From, const BYTE *To);
  // The inner loop over pixels known to be in range: string table, code
  // widths, resets and packing with the state held in registers, the
  // packed bytes handed to the writer in runs of sub-blocks.
  void CodeSpan(const BYTE *From, const BYTE *To);
  // The same coding one code at a time through PutCode, for minimum code
  // sizes whose codes outgrow 12 bits.
  void CodeSpanByCode(const BYTE *From, const BYTE *To);

  // The table's strings of one colour repeated, the colour of the frame's
  // first pixel (mostly a page's background): Code[K] is the code of the
  // colour K times, for K up to Known. A run of that colour that begins a
  // string is followed through them without a table lookup per pixel; the
  // codes are the table's own.
  struct TRunStrings {
    std::uint32_t Color = 0;
    int Known = 1;
    std::array<std::uint16_t, 4097> Code{};
  };

  // After a string that ended on a pixel p of the run colour: notes the
  // code just added (NextCode - 1) when it is the colour once more than the
  // longest such string known, and returns how many pixels after p the
  // strings of the colour that the table holds take in (the prefix is then
  // Runs.Code[1 + that]). Out of line: the coding loop keeps its registers
  // for the table lookups.
  [[gnu::noinline]] static std::ptrdiff_t FollowRun(TRunStrings &Runs, std::uint32_t Prefix,
                                                    std::uint32_t NextCode, const BYTE *p,
                                                    const BYTE *To);

  std::int16_t Prefix = 0;
  std::int16_t NextCode = 0;
  std::unique_ptr<THashTable> HashTable;
  std::unique_ptr<TRunStrings> Runs;
};

// Run-length coding that any LZW decoder reads: it assigns no table entries
// itself but follows the table a decoder builds from the codes it reads.
class TRLEEncoder : public TGIFEncoder {
protected:
  void ResetCodes() override;
  void EncodePixels() override;

private:
  void WritePlain(int Code);
  void WriteClear();
  void EmitRun(int N);
  void EmitRunAfterClear(int N);
  void EmitRunByRepeat(int N);
  void EmitRunFromTable(int N);
  void RestoreClearAt();
  int RunCode(int K) const { return K == 1 ? RunPixel : FirstCode + K - 2; }
  static int CodesForRun(int N, int M);

  int RunPixel = -1;   // pixel of the run being emitted
  int TablePixel = -1; // pixel the decoder's table holds run codes for
  int TableRunLength = 0;
  int CodesWritten = 0;
  int WidenAt = 0;
  int ClearAt = 0;
  int WidenAtStart = 0;
  int ClearAtStart = 0;
  int MaxRunCodes = 0;
};
