#pragma once
// One image of a GIF stream: descriptor, local colour map, pixel indices,
// the extensions in front of it, and a cached bitmap for bitmap consumers.
#include "engine/gif/GIFColorMap.h"
#include "engine/gif/GIFExtension.h"
#include "engine/gif/GIFItem.h"
#include "platform/vcl/graphics/Bitmap.h"

#include <cstdlib>
#include <memory>

class TGIFSubImage : public TGIFItem {
public:
  explicit TGIFSubImage(TGIFImage *Image);
  std::string ClassName() const override { return "TGIFSubImage"; }
  ~TGIFSubImage() override;

  void Assign(TPersistent *Source) override;
  void AssignTo(TPersistent *Dest) override;
  TGIFVersion GetVersion() const override;
  void SaveToStream(TStream &Stream) override;
  void LoadFromStream(TStream &Stream) override;

  void Clear();
  bool IsEmpty() const { return !FData || FDataSize == 0 || FWidth == 0 || FHeight == 0; }

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int Value) { SetBoundsRect(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBoundsRect(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBoundsRect(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBoundsRect(FLeft, FTop, FWidth, Value); }
  void SetBoundsRect(int Left, int Top, int Width, int Height);
  TRect BoundsRect() const { return TRect{FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  bool Interlaced() const { return FPackedFields & 0x40; }
  BYTE PackedFields() const { return FPackedFields; }

  int BitsPerPixel() const { return FColorMap->BitsPerPixel(); }
  int ColorResolution() const { return BitsPerPixel() - 1; }
  TGIFColorMap *ActiveColorMap();
  TGIFLocalColorMap &ColorMap() { return *FColorMap; }
  TGIFExtensionList &Extensions() { return *FExtensions; }

  // Largest pixel store a frame takes; a larger one is refused as out of
  // memory, whatever a stream declares.
  static constexpr long long MaxPixels = 1LL << 26;
  void AllocatePixels();
  void ReleasePixels();
  void EnsurePixels();
  BYTE *ScanLine(int Row);
  BYTE Pixel(int X, int Y);
  BYTE *Data() { return FData.get(); }
  const BYTE *Data() const { return FData.get(); }
  long long PixelCount() const { return FDataSize; }

  bool HasCachedBitmap() const { return FBitmap != nullptr; }
  void ReplaceBitmap();
  void ReleaseBitmap();
  void ReleaseMask();
  bool HasMask();
  HBITMAP MaskHandle() const { return FMask; }
  // The cached bitmap, built from the pixels on demand; owned by the frame.
  TBitmap *GetBitmap();
  HPALETTE Palette();
  void SetPalette(HPALETTE Value);

  bool Transparent() const { return FTransparent; }
  void SetTransparentFlag(bool Value) { FTransparent = Value; }
  TGIFGraphicControlExtension *GraphicControl() const { return FGraphicControl; }
  void SetGraphicControl(TGIFGraphicControlExtension *Value) { FGraphicControl = Value; }

  // Reads the image data that follows the descriptor and colour table.
  void DecodeImageData(TStream &Stream);

private:
  void AssignFromBitmap(TBitmap *Source);
  void AssignFromGraphic(TGraphic *Source);
  void ImportBitmap(TPixelFormat Format);
  std::unique_ptr<TBitmap> CreatePlainBitmap();

  std::unique_ptr<TBitmap> FBitmap;
  HBITMAP FMask = nullptr;
  bool FMaskStale = true;
  HPALETTE FPalette = nullptr;
  struct FreePixels {
    void operator()(BYTE *p) const { std::free(p); }
  };
  // Zeroed by the allocator, so the part of a large frame that no data
  // reaches costs no memory.
  std::unique_ptr<BYTE, FreePixels> FData;
  long long FDataSize = 0;
  std::unique_ptr<TGIFLocalColorMap> FColorMap;
  // The image descriptor as in the stream (separator, bounds, packed byte).
  BYTE FSeparator = 0x2C;
  WORD FLeft = 0;
  WORD FTop = 0;
  WORD FWidth = 0;
  WORD FHeight = 0;
  BYTE FPackedFields = 0;
  std::unique_ptr<TGIFExtensionList> FExtensions;
  bool FTransparent = false;
  TGIFGraphicControlExtension *FGraphicControl = nullptr;
};
