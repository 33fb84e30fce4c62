/*
 * Implements the GIF graphic: a header and a list of frames, loaded and saved in stream order and
 * followed by the trailer. It also covers assignment, palette choice and a cached bitmap of the
 * first frame. Loading, saving and copying report their progress, and ProgressEnding makes sure
 * the final report is sent even when an exception passes. Changes to size, palette or frames drop
 * the cached bitmap through FreeBitmap, which stops the current painter first. Bitmap and
 * NewBitmap rebuild the cache on demand.
 */
#include "engine/gif/GIFImage.h"

#include "engine/gif/GIFException.h"
#include "engine/gif/GIFStreamHelpers.h"
#include "engine/gif/dib/GdiAdapter.h"
#include "engine/gif/reduction/Palettes.h"
#include "platform/base/ScopeExit.h"
#include "platform/gdi/GdiBitmaps.h"

#include <exception>

namespace {
const TRect NoRect{0, 0, 0, 0};

// Reports the ending of an operation on every way out, with 0 % when an
// error passes.
struct ProgressEnding {
  TGIFImage &image;
  TObject *sender;
  bool redraw;
  const char *message;
  bool done = false;
  // Reports 100 only when done was set after the last step; an exception unwinding past it leaves
  // 0.
  ~ProgressEnding() { image.Progress(sender, psEnding, done ? 100 : 0, redraw, NoRect, message); }
};
} // namespace

// ---- frame list and trailer ------------------------------------------------------

void TGIFImageList::SaveToStream(TStream &Stream) {
  for (int i = 0; i < Count(); ++i) {
    Items(i)->SaveToStream(Stream);
    // The percentage is frames saved over all frames, so frame 3 of 4 reports 75.
    if (FImage)
      FImage->Progress(this, psRunning, BYTE(MulDivInt(i + 1, 100, Count())), false, NoRect,
                       "Saving...");
  }
}

void TGIFImageList::LoadFromStream(TStream &Stream, TObject *Parent) {
  auto *image = dynamic_cast<TGIFImage *>(Parent);
  for (;;) {
    BYTE b = 0;
    if (Stream.Read(&b, 1) != 1)
      return;
    // Zero bytes between blocks are skipped.
    if (b == 0)
      continue;
    // The trailer byte is pushed back for TGIFTrailer to read.
    if (b == 0x3B) {
      Stream.Seek(-1, soFromCurrent);
      return;
    }
    // Any other byte stops loading with a warning; the frames read so far are kept.
    if (b != 0x21 && b != 0x2C) {
      Warning(1, "Unknown GIF block type");
      return;
    }
    // The frame reads its own extensions and descriptor from the block's first byte.
    Stream.Seek(-1, soFromCurrent);
    auto frame = std::make_unique<TGIFSubImage>(image);
    frame->LoadFromStream(Stream);
    Add(frame.release());
    // Progress is the stream position over the stream's size, so data in front of the GIF makes it
    // start above 0.
    if (image)
      image->Progress(this, psRunning,
                      BYTE(MulDivInt(int(Stream.Position()), 100, int(Stream.Size()))), false,
                      NoRect, "Loading...");
  }
}

void TGIFTrailer::SaveToStream(TStream &Stream) {
  WriteByte(Stream, 0x3B);
}

void TGIFTrailer::LoadFromStream(TStream &Stream) {
  BYTE b = 0;
  // Reaching the end of the stream without a trailer passes without a warning.
  if (Stream.Read(&b, 1) == 1 && b != 0x3B)
    Warning(1, "Invalid Image trailer");
}

// ---- image ------------------------------------------------------------------------

TGIFImage::TGIFImage()
    : FImages(std::make_unique<TGIFImageList>(this)), FHeader(std::make_unique<TGIFHeader>(this)) {
  Clear();
}

TGIFImage::~TGIFImage() {
  // Painters are stopped and detached before the frames they draw are freed.
  StopDraw();
  DetachPainters();
  Clear();
  FImages.reset();
  FHeader.reset();
}

void TGIFImage::Clear() {
  StopDraw();
  FreeBitmap();
  while (FImages->Count() > 0)
    FImages->Delete(FImages->Count() - 1);
  FHeader->ColorMap().Clear();
  FHeader->ScreenHeight = 0;
  FHeader->ScreenWidth = 0;
  // Prepare rewrites the packed fields to match the now empty map.
  FHeader->Prepare();
  SetPalette(nullptr);
}

void TGIFImage::SetQuantizeBits(int Value) {
  if (Value < 3 || Value > 8)
    GIFError("Invalid Bits Per Pixel value");
  FQuantizeBits = Value;
}

TGIFVersion TGIFImage::Version() const {
  TGIFVersion version = gvUnknown;
  // The loop stops once a frame needs 89a, the highest version, so later frames are not asked.
  for (int i = 0; i < FImages->Count() && version < gv89a; ++i)
    version = std::max(version, (*FImages)[i]->GetVersion());
  return version;
}

// Takes the deepest of the header and the frames; a header at 4 and a frame at 8 give 8.
int TGIFImage::ColorResolution() const {
  int result = FHeader->ColorResolution();
  for (int i = 0; i < FImages->Count(); ++i)
    result = std::max(result, (*FImages)[i]->ColorResolution());
  return result;
}

int TGIFImage::BitsPerPixel() const {
  int result = FHeader->BitsPerPixel();
  for (int i = 0; i < FImages->Count(); ++i)
    result = std::max(result, (*FImages)[i]->BitsPerPixel());
  return result;
}

COLORREF TGIFImage::BackgroundColor() {
  return FHeader->BackgroundColor();
}

// Dithering needs goDither, and with goAutoDither also set it applies only on a palette device.
// The default options 0x060F set both bits, so a true-colour screen does not dither.
bool TGIFImage::DoDither() const {
  if (!(DrawOptions & (1 << goDither)))
    return false;
  if (DrawOptions & (1 << goAutoDither))
    return PaletteDevice;
  return true;
}

bool TGIFImage::Equals(TGraphic *Graphic) const {
  return Graphic == this;
}
bool TGIFImage::GetEmpty() const {
  return FImages->Count() == 0;
}
int TGIFImage::GetWidth() const {
  return FHeader->ScreenWidth;
}
int TGIFImage::GetHeight() const {
  return FHeader->ScreenHeight;
}

void TGIFImage::SetWidth(int Value) {
  // Every frame must still fit, even when the width does not change; a frame at Left 10 with width
  // 50 refuses any width below 60.
  for (int i = 0; i < FImages->Count(); ++i) {
    TGIFSubImage *frame = (*FImages)[i];
    if (frame->Left() + frame->Width() > Value)
      GIFError("Image width too small for contained frames");
  }
  if (Value == FHeader->ScreenWidth)
    return;
  FHeader->ScreenWidth = WORD(Value);
  FreeBitmap();
  Changed(this);
}

void TGIFImage::SetHeight(int Value) {
  for (int i = 0; i < FImages->Count(); ++i) {
    TGIFSubImage *frame = (*FImages)[i];
    if (frame->Top() + frame->Height() > Value)
      GIFError("Image height too small for contained frames");
  }
  if (Value == FHeader->ScreenHeight)
    return;
  FHeader->ScreenHeight = WORD(Value);
  FreeBitmap();
  Changed(this);
}

void TGIFImage::Warning(TObject *Sender, int Severity, const std::string &Message) {
  if (OnWarning)
    OnWarning(Sender, Severity, Message);
}

// ---- palette ------------------------------------------------------------------------

HPALETTE TGIFImage::GetPalette() {
  // A nested call made while one is running raises instead of recursing; the ScopeExit clears the
  // flag on every way out.
  if (FInGetPalette)
    GIFError("No global or local color table defined");
  FInGetPalette = true;
  const ql::ScopeExit reset([this] { FInGetPalette = false; });
  // The order is the cached bitmap's palette, then a palette kept from before, the web palette
  // when dithering, the global map's colours, and finally the first frame's palette. Only the web
  // and global-map palettes are kept in FGlobalPalette.
  if (FBitmap && FBitmap->Palette())
    return FBitmap->Palette();
  if (FGlobalPalette)
    return FGlobalPalette;
  if (DoDither()) {
    FGlobalPalette = CreateWebPalette();
    return FGlobalPalette;
  }
  if (FHeader->ColorMap().Count() > 0) {
    FGlobalPalette = FHeader->ColorMap().ExportPalette();
    return FGlobalPalette;
  }
  if (FImages->Count() > 0)
    return (*FImages)[0]->Palette();
  return nullptr;
}

void TGIFImage::SetPalette(HPALETTE Value) {
  if (Value == FGlobalPalette)
    return;
  // The palette held before is deleted, so the image owns the palettes it keeps.
  if (FGlobalPalette)
    DeleteGdiObject(FGlobalPalette);
  FGlobalPalette = Value;
  // A cached bitmap with a different palette is dropped and the change reported.
  if (FBitmap && FBitmap->Palette() != Value) {
    FreeBitmap();
    PaletteModified = true;
    Changed(this);
  }
}

// ---- assignment ---------------------------------------------------------------------

void TGIFImage::Assign(TPersistent *Source) {
  if (Source == this)
    return;
  if (!Source) {
    Clear();
    return;
  }
  if (auto *gif = dynamic_cast<TGIFImage *>(Source)) {
    Clear();
    // The source's handlers report this copy's progress and warnings. The ScopeExit unhooks them
    // on leaving, so the copy ends with no handlers.
    OnProgress = gif->OnProgress;
    OnWarning = gif->OnWarning;
    const ql::ScopeExit unhook([this] {
      OnWarning = nullptr;
      OnProgress = nullptr;
    });
    Progress(this, psStarting, 0, false, NoRect, "Copying...");
    // Declared after the starting report, so the ending report always follows it.
    ProgressEnding ending{*this, this, false, "Copying..."};
    FHeader->Assign(&gif->Header());
    ThreadPriority = gif->ThreadPriority;
    DrawBackgroundColor = gif->DrawBackgroundColor;
    DrawOptions = gif->DrawOptions;
    ReductionMethod = gif->ReductionMethod;
    DitherMethod = gif->DitherMethod;
    int count = gif->Images().Count();
    for (int i = 0; i < count; ++i) {
      auto frame = std::make_unique<TGIFSubImage>(this);
      frame->Assign(gif->Images()[i]);
      // Add takes ownership of each frame and drops the cached bitmap every time.
      Add(frame.release());
      Progress(this, psRunning, BYTE(MulDivInt(i + 1, 100, count)), false, NoRect, "Copying...");
    }
    ending.done = true;
    return;
  }
  // Any other source becomes a single frame; the image is cleared first.
  Clear();
  auto frame = std::make_unique<TGIFSubImage>(this);
  try {
    frame->Assign(Source);
    TGIFSubImage *added = frame.get();
    FImages->Add(frame.release());
    // If the change notice fails, the frame is taken out again and freed before the error passes
    // on.
    try {
      FreeBitmap();
      Changed(this);
    } catch (...) {
      FImages->Remove(added);
      delete added;
      throw;
    }
  } catch (const EConvertError &) {
    TGraphic::Assign(Source);
  }
}

int TGIFImage::Add(TPersistent *Source) {
  // A frame is added as it is, and the list takes it over; any other graphic is first converted
  // into a new frame.
  TGIFSubImage *frame = dynamic_cast<TGIFSubImage *>(Source);
  if (!frame) {
    auto *graphic = dynamic_cast<TGraphic *>(Source);
    if (!graphic)
      GIFError("Object type not supported for operation");
    auto made = std::make_unique<TGIFSubImage>(this);
    made->Assign(graphic);
    frame = made.release();
  }
  int index = FImages->Add(frame);
  FreeBitmap();
  Changed(this);
  return index;
}

void TGIFImage::AssignTo(TPersistent *Dest) {
  if (auto *bitmap = dynamic_cast<TBitmap *>(Dest)) {
    // For an empty image, Bitmap() gives null.
    bitmap->Assign(Bitmap());
    return;
  }
  TGraphic::AssignTo(Dest);
}

// ---- bitmap -------------------------------------------------------------------------

std::unique_ptr<TBitmap> TGIFImage::CreateCachedBitmap(bool Draw) {
  auto bitmap = std::make_unique<TBitmap>();
  // Changes to the cached bitmap are reported as changes of the image.
  bitmap->OnChange = [this](TObject *) { Changed(this); };
  TGIFSubImage *first = FImages->Count() > 0 ? (*FImages)[0] : nullptr;
  // A first frame that covers the whole screen from the origin is copied directly. Otherwise a
  // screen-sized bitmap is made with the image's palette, and when Draw is set the first frame is
  // painted into it.
  if (Draw && first && first->Width() == GetWidth() && first->Height() == GetHeight() &&
      first->Left() == 0 && first->Top() == 0) {
    bitmap->Assign(first->GetBitmap());
    return bitmap;
  }
  bitmap->SetPalette(CopyPalette(GetPalette()));
  bitmap->SetHeight(GetHeight());
  bitmap->SetWidth(GetWidth());
  if (Draw && first) // the whole bitmap is the canvas's clip rectangle
    first->DrawFrame(*bitmap->Canvas(), Rect(0, 0, GetWidth(), GetHeight()), false, false);
  return bitmap;
}

TBitmap *TGIFImage::Bitmap() {
  // An empty image has no bitmap; NewBitmap makes a blank one even then.
  if (GetEmpty())
    return nullptr;
  if (!FBitmap)
    FBitmap = CreateCachedBitmap(true);
  return FBitmap.get();
}

TBitmap *TGIFImage::NewBitmap() {
  if (!FBitmap)
    FBitmap = CreateCachedBitmap(false);
  return FBitmap.get();
}

void TGIFImage::FreeBitmap() {
  // The current painter is stopped before the bitmap goes.
  StopPainter();
  FBitmap.reset();
}

// ---- stream -------------------------------------------------------------------------

void TGIFImage::SaveToStream(TStream &Stream) {
  Progress(this, psStarting, 0, false, NoRect, "Saving...");
  ProgressEnding ending{*this, this, true, "Saving..."};
  FHeader->SaveToStream(Stream);
  FImages->SaveToStream(Stream);
  // A temporary trailer writes the 0x3B byte.
  TGIFTrailer trailer(this);
  trailer.SaveToStream(Stream);
  ending.done = true;
}

void TGIFImage::LoadFromStream(TStream &Stream) {
  Progress(this, psStarting, 0, false, NoRect, "Loading...");
  ProgressEnding ending{*this, this, true, "Loading..."};
  long long start = Stream.Position();
  // Clear runs inside the try, so a failed load leaves a cleared or partly loaded image, with the
  // stream back at its start.
  try {
    Clear();
    FHeader->LoadFromStream(Stream);
    FImages->LoadFromStream(Stream, this);
    TGIFTrailer trailer(this);
    trailer.LoadFromStream(Stream);
  } catch (...) {
    Stream.SetPosition(start);
    throw;
  }
  ending.done = true;
}
