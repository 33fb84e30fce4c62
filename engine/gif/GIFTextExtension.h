#pragma once
// The plain text extension: a text grid drawn over the picture.
#include "engine/gif/GIFExtensionBase.h"

class TGIFTextExtension : public TGIFExtension {
public:
  explicit TGIFTextExtension(TGIFSubImage *SubImage);
  static const TGIFExtensionClass &Class();
  std::string ClassName() const override { return "TGIFTextExtension"; }

  BYTE ExtensionType() const override { return 0x01; }
  void SaveToStream(TStream &Stream) override;
  void LoadFromStream(TStream &Stream) override;

  // One line per data sub-block.
  TStrings &Text() { return FText; }

  BYTE BlockSize = 12;
  WORD Left = 0;
  WORD Top = 0;
  WORD GridWidth = 0;
  WORD GridHeight = 0;
  BYTE CellWidth = 0;
  BYTE CellHeight = 0;
  BYTE ForegroundColorIndex = 0;
  BYTE BackgroundColorIndex = 0;

private:
  TStringList FText;
};
