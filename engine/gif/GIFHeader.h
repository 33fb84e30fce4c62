#pragma once
// Signature, version and logical screen descriptor, with the global colour table.
#include "engine/gif/GIFColorMap.h"
#include "engine/gif/GIFItem.h"

class TGIFHeader : public TGIFItem {
public:
  explicit TGIFHeader(TGIFImage *Image);
  std::string ClassName() const override { return "TGIFHeader"; }
  ~TGIFHeader() override;

  void Assign(TPersistent *Source) override;
  TGIFVersion GetVersion() const override;
  void SaveToStream(TStream &Stream) override;
  void LoadFromStream(TStream &Stream) override;

  void Clear();
  // Recomputes the packed fields from the global map and the image's frames.
  void Prepare();
  COLORREF BackgroundColor();
  int BitsPerPixel() const { return FColorMap->BitsPerPixel(); }
  int ColorResolution() const { return FColorMap->BitsPerPixel() - 1; }
  TGIFGlobalColorMap &ColorMap() { return *FColorMap; }

  // The logical screen descriptor, held and written as is (7 bytes).
  WORD ScreenWidth = 0;
  WORD ScreenHeight = 0;
  BYTE PackedFields = 0;
  BYTE BackgroundColorIndex = 0;
  BYTE AspectRatio = 0;

private:
  std::unique_ptr<TGIFGlobalColorMap> FColorMap;
};
