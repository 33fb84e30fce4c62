#pragma once
// Extension blocks that precede a frame, and the frame's list of them.
#include "engine/gif/GIFItem.h"

#include <functional>
#include <memory>

class TGIFSubImage;
class TGIFExtension;

using TGIFExtensionFactory = std::function<std::unique_ptr<TGIFExtension>(TGIFSubImage *)>;

class TGIFExtension : public TGIFItem {
public:
  explicit TGIFExtension(TGIFSubImage *SubImage);
  TGIFVersion GetVersion() const override { return gv89a; }
  virtual BYTE ExtensionType() const = 0;
  TGIFSubImage *SubImage() const { return FSubImage; }

  // The class registered for the label that follows the introducer at the
  // stream's position (the position is kept), or none.
  static TGIFExtensionFactory FindExtension(TStream &Stream);
  static void RegisterExtension(BYTE Label, TGIFExtensionFactory Factory);

protected:
  TGIFSubImage *FSubImage;
};

class TGIFGraphicControlExtension : public TGIFExtension {
public:
  explicit TGIFGraphicControlExtension(TGIFSubImage *SubImage);
  BYTE ExtensionType() const override { return 0xF9; }
  void SaveToStream(TStream &Stream) override;
  void LoadFromStream(TStream &Stream) override;

  bool Transparent() const { return PackedFields & 0x01; }
  void SetTransparent(bool Value);
  bool UserInput() const { return PackedFields & 0x02; }
  int Disposal() const { return (PackedFields >> 2) & 7; }
  void SetDisposal(int Value) { PackedFields = BYTE((PackedFields & ~0x1C) | ((Value & 7) << 2)); }

  BYTE BlockSize = 4;
  BYTE PackedFields = 0;
  WORD Delay = 0;
  BYTE TransparentColorIndex = 0;
  BYTE Terminator = 0;
};

class TGIFExtensionList : public TGIFList {
public:
  using TGIFList::TGIFList;
  void LoadFromStream(TStream &Stream, TObject *Parent) override;
  TGIFExtension *Extensions(int Index) const { return static_cast<TGIFExtension *>(Items(Index)); }
};
