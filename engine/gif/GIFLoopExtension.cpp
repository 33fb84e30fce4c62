/*
 * Writes and reads the data sub-blocks of the looping application extension: a block holding a
 * 16-bit repeat count, an optional block holding a 32-bit buffer size, then a zero terminator.
 */
#include "engine/gif/GIFLoopExtension.h"

#include "engine/gif/GIFException.h"
#include "engine/gif/GIFStreamHelpers.h"
#include "platform/base/ByteView.h"

#include <vector>

namespace {
constexpr BYTE LoopsBlock = 1;
constexpr BYTE BufferBlock = 2;
} // namespace

const TGIFExtensionClass &TGIFAppExtNSLoop::Class() {
  static const TGIFExtensionClassOf<TGIFAppExtNSLoop> extensionClass("TGIFAppExtNSLoop");
  return extensionClass;
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage *SubImage) : TGIFApplicationExtension(SubImage) {
  SetApplicationID("NETSCAPE2.0");
}

void TGIFAppExtNSLoop::SaveData(TStream &Stream) {
  // Size byte 3, block id 1, then the count low byte first; Loops 300 is written as 3, 1, 44, 1.
  BYTE loops[4] = {3, LoopsBlock, BYTE(Loops & 0xFF), BYTE(Loops >> 8)};
  Stream.WriteBuffer(loops, 4);
  if (BufferSize != 0) {
    BYTE buffer[6] = {5,
                      BufferBlock,
                      BYTE(BufferSize & 0xFF),
                      BYTE((BufferSize >> 8) & 0xFF),
                      BYTE((BufferSize >> 16) & 0xFF),
                      BYTE(BufferSize >> 24)};
    Stream.WriteBuffer(buffer, 6);
  }
  WriteByte(Stream, 0);
}

void TGIFAppExtNSLoop::LoadData(TStream &Stream) {
  for (;;) {
    BYTE size = 0;
    // A zero size byte or the end of the stream ends the reading without an error.
    if (Stream.Read(&size, 1) != 1 || size == 0)
      return;
    // The whole sub-block is taken, so that what the identifier does not
    // use is skipped.
    BYTE block[255];
    ReadCheck(Stream, block, size);
    const ql::ByteView fields(block, size);
    // Bytes after the block id; a block too short for its field is rejected.
    int left = size - 1;
    // Only the low three bits of the first byte pick the block kind, and unknown kinds are
    // skipped.
    switch (block[0] & 7) {
    case LoopsBlock:
      if (left < 2)
        GIFError("Invalid GIF data");
      Loops = fields.U16(1);
      break;
    case BufferBlock:
      if (left < 4)
        GIFError("Invalid GIF data");
      BufferSize = fields.U32(1);
      break;
    default:
      break;
    }
  }
}
