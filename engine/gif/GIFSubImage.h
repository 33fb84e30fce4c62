#pragma once
// One image of a GIF stream: descriptor, local colour map, pixel indices,
// the extensions in front of it, and a cached bitmap for bitmap consumers.
#include "engine/gif/GIFColorMap.h"
#include "engine/gif/GIFExtension.h"
#include "engine/gif/GIFItem.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Icon.h"
#include "platform/vcl/graphics/Metafile.h"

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
  // None while the frame is being destroyed.
  TGIFExtensionList *ExtensionList() const { return FExtensions.get(); }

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

  // Drawing (GIFSubImageDraw.cpp): the frame's place on the logical screen
  // scaled into Rect; with DoTile the frame is repeated over Rect unscaled.
  void DrawFrame(TCanvas &ACanvas, const TRect &Rect, bool DoTransparent, bool DoTile);
  void StretchDrawFrame(TCanvas &ACanvas, const TRect &Rect, bool DoTile, bool DoTransparent);
  // Copies the source pixels whose mask bit (in the bitmap selected into
  // MaskDC) is 0; always true.
  static bool MaskedStretchBlt(HDC DestDC, int DestX, int DestY, int DestWidth, int DestHeight,
                               HDC SrcDC, int SrcX, int SrcY, int SrcWidth, int SrcHeight,
                               HDC MaskDC, int MaskX, int MaskY);

  // The frame's pixels dithered to the 216-colour web palette, as its
  // bitmap is built for a palette screen; the caller owns the result.
  std::unique_ptr<TBitmap> CreateDitheredBitmap();

  // Transparency from a picture: the pixels where the mask is non-zero get
  // a new transparent colour (when the colour map has room for one).
  void TransparencyFromMask(TBitmap *Mask);
  // The handle stays the caller's.
  void TransparencyFromMaskHandle(HBITMAP Handle);
  // The icon's mask: its transparent pixels become transparent.
  void TransparencyFromIcon(TIcon &Icon);
  // What the metafile leaves unpainted becomes transparent.
  void TransparencyFromMetafile(TMetafile *Metafile);
  // Optimisation steps: cut a transparent frame down to its opaque pixels;
  // make the pixels that look as in the previous frame transparent.
  void Crop();
  void MergeWithPrevious(TGIFSubImage *Previous);

private:
  void AssignFromBitmap(TBitmap *Source);
  void AssignFromGraphic(TGraphic *Source);
  void ImportBitmap(TPixelFormat Format);
  std::unique_ptr<TBitmap> CreatePlainBitmap();
  // A bitmap for the frame's pixels; for an empty frame already complete
  // (its size and palette).
  std::unique_ptr<TBitmap> NewFrameBitmap();
  // Marks Index as the frame's transparent colour in its own graphic
  // control extension (made when the frame has none: a second one would not
  // be the frame's and would leave it opaque).
  void SetTransparentIndex(BYTE Index);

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
