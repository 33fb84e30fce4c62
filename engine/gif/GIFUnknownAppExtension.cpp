/*
 * Keeps an unrecognised application extension as its list of data sub-blocks. Loading reads
 * size-prefixed blocks until a zero size; saving writes each non-empty block back with its size
 * byte and ends with a zero terminator.
 */
#include "engine/gif/GIFUnknownAppExtension.h"

#include "engine/gif/GIFStreamHelpers.h"

void TGIFBlock::SaveToStream(TStream &Stream) {
  WriteByte(Stream, BYTE(FData.size()));
  if (!FData.empty())
    Stream.WriteBuffer(FData.data(), int(FData.size()));
}

void TGIFBlock::LoadFromStream(TStream &Stream) {
  ReadCheck(Stream, FData.data(), (long long)FData.size());
}

const TGIFExtensionClass &TGIFUnknownAppExtension::Class() {
  static const TGIFExtensionClassOf<TGIFUnknownAppExtension> extensionClass(
      "TGIFUnknownAppExtension");
  return extensionClass;
}

void TGIFUnknownAppExtension::SaveData(TStream &Stream) {
  for (const auto &block : FBlocks)
    // An empty block would end the data early.
    if (block->Size() > 0)
      block->SaveToStream(Stream);
  WriteByte(Stream, 0);
}

void TGIFUnknownAppExtension::LoadData(TStream &Stream) {
  FBlocks.clear();
  for (;;) {
    BYTE size = 0;
    // A stream that ends before the terminator also ends the list, without an error.
    if (Stream.Read(&size, 1) != 1 || size == 0)
      return;
    auto block = std::make_unique<TGIFBlock>(size);
    block->LoadFromStream(Stream);
    FBlocks.push_back(std::move(block));
  }
}
