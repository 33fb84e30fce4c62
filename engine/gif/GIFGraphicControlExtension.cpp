/*
 * Holds a frame's graphic control block and keeps the frame's transparency flag and
 * graphic-control link in step with it. The constructor claims the link for the first such block,
 * and the setter and loading raise the frame flag. The destructor clears the link, and clears the
 * flag if this block is transparent.
 */
#include "engine/gif/GIFGraphicControlExtension.h"

#include "engine/gif/GIFColorMap.h"
#include "engine/gif/GIFSubImage.h"
#include "platform/base/ByteView.h"

const TGIFExtensionClass &TGIFGraphicControlExtension::Class() {
  static const TGIFExtensionClassOf<TGIFGraphicControlExtension> extensionClass(
      "TGIFGraphicControlExtension");
  return extensionClass;
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage *SubImage)
    : TGIFExtension(SubImage) {
  if (SubImage && !SubImage->GraphicControl())
    SubImage->SetGraphicControl(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  if (!FSubImage)
    return;
  // A block that is not transparent leaves the frame flag as it is.
  if (Transparent())
    FSubImage->SetTransparentFlag(false);
  if (FSubImage->GraphicControl() == this)
    FSubImage->SetGraphicControl(nullptr);
}

void TGIFGraphicControlExtension::SetTransparent(bool Value) {
  // Bit 0 of the packed fields is the transparency flag; the other bits stay unchanged.
  PackedFields = BYTE(Value ? PackedFields | 0x01 : PackedFields & ~0x01);
  if (FSubImage)
    FSubImage->SetTransparentFlag(Value);
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(BYTE Value) {
  TGIFColorMap *map = FSubImage ? FSubImage->ActiveColorMap() : nullptr;
  // An empty map is treated like no map, so any index passes. With a 16-colour map, 20 is refused
  // and 0 stored.
  if (map && map->Count() > 0 && Value >= map->Count()) {
    Warning(1, "Invalid color index");
    Value = 0;
  }
  TransparentColorIndex = Value;
}

void TGIFGraphicControlExtension::SaveToStream(TStream &Stream) {
  SaveLabel(Stream);
  // Delay is written low byte first, as a little-endian WORD.
  BYTE block[6] = {BlockSize,        PackedFields,          BYTE(Delay & 0xFF),
                   BYTE(Delay >> 8), TransparentColorIndex, Terminator};
  Stream.WriteBuffer(block, 6);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream &Stream) {
  LoadLabel(Stream);
  BYTE block[6];
  if (Stream.Read(block, 6) != 6) {
    // Damaged files often end here; what was read so far is kept.
    Warning(1, "Premature end of data");
    return;
  }
  BlockSize = block[0];
  PackedFields = block[1];
  Delay = ql::ByteView(block, sizeof block).U16(2);
  TransparentColorIndex = block[4];
  Terminator = block[5];
  // Loading only ever raises the frame flag; a block without it leaves a flag that is already set
  // alone.
  if (Transparent() && FSubImage)
    FSubImage->SetTransparentFlag(true);
}
