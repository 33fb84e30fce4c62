/*
 * Reads and writes the GIF plain text extension. After the label comes a 13-byte block: the size
 * byte, four little-endian words for grid position and size, the cell size and two colour indices.
 * The text follows as data sub-blocks. Save and load use the same offsets, so a field moved in one
 * must move in the other.
 */
#include "engine/gif/GIFTextExtension.h"

#include "engine/gif/GIFStreamHelpers.h"
#include "platform/base/ByteView.h"

namespace {
// The low byte comes first, as GIF stores words.
void PutWord(BYTE *At, WORD Value) {
  At[0] = BYTE(Value & 0xFF);
  At[1] = BYTE(Value >> 8);
}
} // namespace

const TGIFExtensionClass &TGIFTextExtension::Class() {
  static const TGIFExtensionClassOf<TGIFTextExtension> extensionClass("TGIFTextExtension");
  return extensionClass;
}

TGIFTextExtension::TGIFTextExtension(TGIFSubImage *SubImage) : TGIFExtension(SubImage) {}

void TGIFTextExtension::SaveToStream(TStream &Stream) {
  SaveLabel(Stream);
  BYTE block[13];
  block[0] = BlockSize;
  PutWord(block + 1, Left);
  PutWord(block + 3, Top);
  PutWord(block + 5, GridWidth);
  PutWord(block + 7, GridHeight);
  block[9] = CellWidth;
  block[10] = CellHeight;
  block[11] = ForegroundColorIndex;
  block[12] = BackgroundColorIndex;
  Stream.WriteBuffer(block, 13);
  WriteStrings(Stream, FText);
}

void TGIFTextExtension::LoadFromStream(TStream &Stream) {
  LoadLabel(Stream);
  BYTE block[13];
  ReadCheck(Stream, block, 13);
  const ql::ByteView fields(block, sizeof block);
  BlockSize = block[0];
  Left = fields.U16(1);
  Top = fields.U16(3);
  GridWidth = fields.U16(5);
  GridHeight = fields.U16(7);
  CellWidth = block[9];
  CellHeight = block[10];
  ForegroundColorIndex = block[11];
  BackgroundColorIndex = block[12];
  ReadStrings(Stream, FText);
}
