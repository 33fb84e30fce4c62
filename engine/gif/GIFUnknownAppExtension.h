#pragma once
// An application extension of an application this unit does not know: its
// data sub-blocks are kept as read and written back unchanged.
#include "engine/gif/GIFApplicationExtension.h"

#include <memory>
#include <vector>

// One data sub-block: up to 255 bytes.
class TGIFBlock {
public:
  explicit TGIFBlock(BYTE Size) : FData(Size, 0) {}
  int Size() const { return int(FData.size()); }
  BYTE *Data() { return FData.data(); }
  const BYTE *Data() const { return FData.data(); }
  // The size byte and the data.
  void SaveToStream(TStream &Stream);
  // Fills the block's bytes, else "Premature end of data".
  void LoadFromStream(TStream &Stream);

private:
  std::vector<BYTE> FData;
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
  explicit TGIFUnknownAppExtension(TGIFSubImage *SubImage) : TGIFApplicationExtension(SubImage) {}
  static const TGIFExtensionClass &Class();
  std::string ClassName() const override { return "TGIFUnknownAppExtension"; }

  void SaveData(TStream &Stream) override;
  void LoadData(TStream &Stream) override;

  std::vector<std::unique_ptr<TGIFBlock>> &Blocks() { return FBlocks; }

private:
  std::vector<std::unique_ptr<TGIFBlock>> FBlocks;
};
