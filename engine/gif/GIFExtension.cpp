#include "engine/gif/GIFExtension.h"

#include "engine/gif/GIFException.h"
#include "engine/gif/GIFStreamHelpers.h"
#include "engine/gif/GIFSubImage.h"

#include <vector>

namespace {
struct RegisteredExtension {
  BYTE label;
  TGIFExtensionFactory factory;
};

std::vector<RegisteredExtension> &ExtensionRegistry() {
  static std::vector<RegisteredExtension> registry = [] {
    std::vector<RegisteredExtension> r;
    r.push_back({0xF9, [](TGIFSubImage *s) -> std::unique_ptr<TGIFExtension> {
                   return std::make_unique<TGIFGraphicControlExtension>(s);
                 }});
    return r;
  }();
  return registry;
}
} // namespace

TGIFExtension::TGIFExtension(TGIFSubImage *SubImage)
    : TGIFItem(SubImage ? SubImage->Image() : nullptr), FSubImage(SubImage) {}

void TGIFExtension::RegisterExtension(BYTE Label, TGIFExtensionFactory Factory) {
  ExtensionRegistry().push_back({Label, std::move(Factory)});
}

TGIFExtensionFactory TGIFExtension::FindExtension(TStream &Stream) {
  BYTE label = 0;
  if (Stream.Read(&label, 1) != 1)
    return nullptr;
  Stream.Seek(-1, soFromCurrent);
  const auto &registry = ExtensionRegistry();
  for (auto it = registry.rbegin(); it != registry.rend(); ++it)
    if (it->label == label)
      return it->factory;
  return nullptr;
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage *SubImage)
    : TGIFExtension(SubImage) {
  if (SubImage && !SubImage->GraphicControl())
    SubImage->SetGraphicControl(this);
}

void TGIFGraphicControlExtension::SetTransparent(bool Value) {
  PackedFields = BYTE(Value ? PackedFields | 0x01 : PackedFields & ~0x01);
  if (FSubImage && FSubImage->GraphicControl() == this)
    FSubImage->SetTransparentFlag(Value);
}

void TGIFGraphicControlExtension::SaveToStream(TStream &Stream) {
  BYTE block[8] = {0x21,
                   0xF9,
                   BlockSize,
                   PackedFields,
                   BYTE(Delay & 0xFF),
                   BYTE(Delay >> 8),
                   TransparentColorIndex,
                   Terminator};
  Stream.WriteBuffer(block, 8);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream &Stream) {
  BYTE head[2];
  ReadCheck(Stream, head, 2);
  BYTE body[6];
  ReadCheck(Stream, body, 6);
  BlockSize = body[0];
  PackedFields = body[1];
  Delay = WORD(body[2] | (body[3] << 8));
  TransparentColorIndex = body[4];
  Terminator = body[5];
  if (FSubImage && FSubImage->GraphicControl() == this)
    FSubImage->SetTransparentFlag(Transparent());
}

void TGIFExtensionList::LoadFromStream(TStream &Stream, TObject *Parent) {
  auto *frame = dynamic_cast<TGIFSubImage *>(Parent);
  BYTE b = 0;
  if (Stream.Read(&b, 1) != 1)
    return;
  while (b != 0x2C && b != 0x3B) {
    if (b != 0x21) {
      Warning(1, "Invalid extension introducer");
      break;
    }
    TGIFExtensionFactory factory = TGIFExtension::FindExtension(Stream);
    if (!factory)
      GIFError("Unknown extension type");
    Stream.Seek(-1, soFromCurrent);
    std::unique_ptr<TGIFExtension> extension = factory(frame);
    extension->LoadFromStream(Stream);
    Add(extension.release());
    if (Stream.Read(&b, 1) != 1)
      return;
  }
  Stream.Seek(-1, soFromCurrent);
}
