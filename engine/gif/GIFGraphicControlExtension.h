#pragma once
// The graphic control extension: transparency, delay, user input and the
// disposal of a frame.
#include "engine/gif/GIFExtensionBase.h"

class TGIFGraphicControlExtension : public TGIFExtension {
public:
  // The first one made for a frame becomes the frame's graphic control.
  explicit TGIFGraphicControlExtension(TGIFSubImage *SubImage);
  ~TGIFGraphicControlExtension() override;
  static const TGIFExtensionClass &Class();
  std::string ClassName() const override { return "TGIFGraphicControlExtension"; }

  BYTE ExtensionType() const override { return 0xF9; }
  void SaveToStream(TStream &Stream) override;
  void LoadFromStream(TStream &Stream) override;

  bool Transparent() const { return PackedFields & 0x01; }
  // Sets the packed flag and the frame's transparency flag.
  void SetTransparent(bool Value);
  // An index outside the colour map the frame draws with is refused with a
  // warning and 0 is stored; with no map the index is kept as given.
  void SetTransparentColorIndex(BYTE Value);
  void SetDelay(WORD Value) { Delay = Value; }
  bool UserInput() const { return PackedFields & 0x02; }
  int Disposal() const { return (PackedFields >> 2) & 7; }
  // Changes only the disposal bits of the packed fields.
  void SetDisposal(int Value) { PackedFields = BYTE((PackedFields & ~0x1C) | ((Value & 7) << 2)); }

  // The block as in the stream, written as held.
  BYTE BlockSize = 4;
  BYTE PackedFields = 0;
  WORD Delay = 0; // hundredths of a second
  BYTE TransparentColorIndex = 0;
  BYTE Terminator = 0;
};
