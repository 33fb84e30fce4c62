#pragma once
// The comment extension: text kept with the picture, never drawn.
#include "engine/gif/GIFExtensionBase.h"

class TGIFCommentExtension : public TGIFExtension {
public:
  explicit TGIFCommentExtension(TGIFSubImage *SubImage);
  static const TGIFExtensionClass &Class();
  std::string ClassName() const override { return "TGIFCommentExtension"; }

  BYTE ExtensionType() const override { return 0xFE; }
  void SaveToStream(TStream &Stream) override;
  void LoadFromStream(TStream &Stream) override;

  // One line per data sub-block; a line longer than 255 bytes is written
  // as several sub-blocks and so reads back as several lines.
  TStrings &Text() { return FText; }

private:
  TStringList FText;
};
