#pragma once
// The GIF graphic: a header with the global colour map, the frames in
// stream order, and the settings that decide how a frame is made from a
// bitmap. Writes whole GIF streams and hands bitmap consumers frame 0.
#include "engine/gif/reduction/ColorReduction.h"
#include "engine/gif/GIFHeader.h"
#include "engine/gif/GIFItem.h"
#include "engine/gif/GIFSubImage.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Canvas.h"

#include <functional>
#include <memory>
#include <string>

enum TGIFCoding : BYTE { LzwCoding = 0, RleCoding = 1 };

// Drawing options (bit numbers of the 16-bit set).
enum TGIFDrawOption : int {
  goAsync = 0,
  goTransparent = 1,
  goAnimate = 2,
  goLoop = 3,
  goLoopContinously = 4,
  goValidateCanvas = 5,
  goDirectDraw = 6,
  goClearOnLoop = 7,
  goTile = 8,
  goDither = 9,
  goAutoDither = 10,
};
using TGIFDrawOptions = WORD;

// Optimisation steps (bit numbers of the option set).
enum TGIFOptimizeOption : int {
  OptimizeCrop = 0,
  OptimizeMerge = 1,
  OptimizeCleanup = 2,
  OptimizeColorMaps = 3,
  OptimizeReduceColors = 4,
};
using TGIFOptimizeOptions = BYTE;

using TGIFWarning = std::function<void(TObject *Sender, int Severity, const std::string &Message)>;

class TGIFImageList : public TGIFList {
public:
  using TGIFList::TGIFList;
  TGIFSubImage *operator[](int Index) const { return static_cast<TGIFSubImage *>(Items(Index)); }
  void SaveToStream(TStream &Stream) override;
  void LoadFromStream(TStream &Stream, TObject *Parent) override;
};

class TGIFTrailer : public TGIFItem {
public:
  using TGIFItem::TGIFItem;
  void SaveToStream(TStream &Stream) override;
  void LoadFromStream(TStream &Stream) override;
};

class TGIFPainter;

class TGIFImage : public TGraphic {
public:
  TGIFImage();
  ~TGIFImage() override;
  static const TGraphicClass &Class();
  std::string ClassName() const override { return "TGIFImage"; }

  void Assign(TPersistent *Source) override;
  void AssignTo(TPersistent *Dest) override;
  bool Equals(TGraphic *Graphic) const;
  bool GetEmpty() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  HPALETTE GetPalette() override;
  void SetPalette(HPALETTE Value) override;
  void LoadFromStream(TStream &Stream) override;
  void SaveToStream(TStream &Stream) override;
  virtual void Warning(TObject *Sender, int Severity, const std::string &Message);

  void Clear();
  int Add(TPersistent *Source);
  void SetQuantizeBits(int Value);
  int QuantizeBits() const { return FQuantizeBits; }
  TGIFVersion Version() const;
  int ColorResolution() const;
  int BitsPerPixel() const;
  COLORREF BackgroundColor();
  TGIFGlobalColorMap &GlobalColorMap() { return FHeader->ColorMap(); }
  bool DoDither() const;
  TBitmap *Bitmap();
  TBitmap *NewBitmap();
  void FreeBitmap();
  // Painting (GIFImageDraw.cpp). StopDraw stops every painter of the image
  // and waits for them; PaintStop stops the current one and waits; both
  // then free the cached bitmap. PaintStart gives the started asynchronous
  // painter, or none when the painting is done already or cannot start.
  void StopDraw();
  void PaintStop();
  TGIFPainter *PaintStart(TCanvas &ACanvas, const TRect &Rect, TGIFDrawOptions Options);
  // The running painters; its lock also guards Painter.
  TThreadList &Painters() { return FPainters; }
  // The painter of the last asynchronous Draw (read under the Painters lock).
  TGIFPainter *Painter() const { return FPainter; }
  bool IsDrawing() const { return FIsDrawing; }

  // A maintenance pass that makes a multi-frame image smaller and draws the
  // same pictures; reduction, dither and bits are kept for the reduction
  // option, which reduces nothing.
  void Optimize(TGIFOptimizeOptions Options, TColorReduction ColorReduction, TDitherMode DitherMode,
                int ReductionBits);
  // Form streaming: the whole GIF stream.
  void WriteData(TStream &Stream) override;
  // CF_GIF data (a global block holding a GIF stream) or CF_BITMAP; with no
  // data handle the clipboard's data of the format is taken.
  void LoadFromClipboardFormat(WORD AFormat, HANDLE AData, HPALETTE APalette) override;
  // The bitmap's clipboard data into the three arguments, and the GIF
  // stream placed on the open clipboard as CF_GIF.
  void SaveToClipboardFormat(WORD &AFormat, HANDLE &AData, HPALETTE &APalette) override;

  TGIFImageList &Images() { return *FImages; }
  TGIFHeader &Header() { return *FHeader; }

  TColorReduction ReductionMethod = WebPalette216;
  TDitherMode DitherMethod = NearestColor;
  TGIFCoding CodingMethod = LzwCoding;
  TGIFDrawOptions DrawOptions = 0x060F;
  BYTE ThreadPriority = 3;
  int AnimationSpeed = 100;
  COLORREF DrawBackgroundColor = 0x1FFFFFFF;
  TGIFWarning OnWarning;
  // Copied into every new painter; the painter is the sender.
  TNotifyEvent OnStartPaint, OnPaint, OnAfterPaint, OnLoop, OnEndPaint;

protected:
  void Draw(TCanvas &ACanvas, const TRect &Rect) override;

private:
  std::unique_ptr<TBitmap> CreateCachedBitmap(bool Draw);
  // Clears the image reference of painters still listed (the image goes).
  void DetachPainters();
  // Stops the current painter without waiting.
  void StopPainter();
  // The cached bitmap stretched onto Rect, or tiled at the screen's size.
  void DrawCachedBitmap(TCanvas &ACanvas, const TRect &Rect);
  friend class TGIFPainter;

  bool FIsDrawing = false;
  bool FInGetPalette = false;
  std::unique_ptr<TGIFImageList> FImages;
  std::unique_ptr<TGIFHeader> FHeader;
  HPALETTE FGlobalPalette = nullptr;
  int FQuantizeBits = 8;
  std::unique_ptr<TBitmap> FBitmap;
  TThreadList FPainters;
  TGIFPainter *FPainter = nullptr;
};

// Unit-level state set up when the library loads.
extern UINT CF_GIF;
extern bool PaletteDevice;
// Registers the "GIF" format and the clipboard format, probes the screen and
// creates the suspended thread object; runs once, also when called again.
void GIFUnitInitialize();
void GIFUnitFinalize();
