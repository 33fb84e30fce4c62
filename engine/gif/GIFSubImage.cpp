/*
 * Holds one GIF frame and converts it between the stream, other frames, bitmaps and graphics. A
 * frame is its descriptor fields, a width-by-height array of colour indices, a local colour map
 * and the extensions that precede it. Pixels arrive through LoadFromStream or through Assign from
 * another frame, a bitmap or a graphic; pictures that are not paletted are colour-reduced first,
 * and 24-bit pixels are mapped colour by colour. GetBitmap builds and caches a bitmap, plain or
 * dithered, and for a transparent frame a GDI mask. Changing the bounds or the palette drops those
 * caches so they are rebuilt on next use.
 */
#include "engine/gif/GIFSubImage.h"

#include "engine/gif/reduction/BitmapColors.h"
#include "engine/gif/reduction/ColorReduction.h"
#include "engine/gif/dib/DIBReader.h"
#include "engine/gif/dib/DIBWriter.h"
#include "engine/gif/GIFEncoder.h"
#include "engine/gif/GIFException.h"
#include "engine/gif/GIFImage.h"
#include "engine/gif/GIFStreamHelpers.h"
#include "engine/gif/dib/GdiAdapter.h"
#include "engine/gif/reduction/Palettes.h"
#include "platform/base/ByteView.h"
#include "platform/base/ScopeExit.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/vcl/graphics/Canvas.h"

#include <cstring>
#include <exception>

namespace {
const TRect NoRect{0, 0, 0, 0};

// GDI palette entries are repacked in RGBQUAD order (blue, green, red, zero) for the map's table
// importer.
void ImportColorTable(TGIFColorMap &map, const std::vector<PALETTEENTRY> &entries) {
  std::vector<RGBQUAD> table;
  for (const PALETTEENTRY &e : entries)
    table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
  map.ImportColorTable(table.data(), int(table.size()));
}

bool IsPaletted(TPixelFormat format) {
  return format == pf1bit || format == pf4bit || format == pf8bit;
}
} // namespace

TGIFSubImage::TGIFSubImage(TGIFImage *Image)
    : TGIFItem(Image), FColorMap(std::make_unique<TGIFLocalColorMap>(this)),
      FExtensions(std::make_unique<TGIFExtensionList>(Image)) {}

TGIFSubImage::~TGIFSubImage() {
  // Leaving the image list may make the image re-check its frames, which
  // raises for a damaged file; a destructor must not pass that on.
  try {
    if (FImage)
      FImage->Images().Remove(this);
    Clear();
  } catch (...) {
  }
  FGraphicControl = nullptr;
  FExtensions.reset();
  FColorMap.reset();
  // The palette handle belongs to the frame, whether it was created here or handed over through
  // SetPalette.
  if (FPalette)
    DeleteGdiObject(FPalette);
}

void TGIFSubImage::Clear() {
  FGraphicControl = nullptr;
  FExtensions->Clear();
  FColorMap->Clear();
  ReleasePixels();
  // Height goes to 0 first, so neither size change allocates pixels; each change still releases
  // the bitmap, the mask and the pixels.
  SetBoundsRect(FLeft, FTop, FWidth, 0);
  SetBoundsRect(FLeft, FTop, 0, 0);
  FTransparent = false;
  ReleaseBitmap();
  ReleaseMask();
}

// Values are stored as 16-bit words. A size change discards the cached bitmap, the mask and the
// pixels, and allocates a fresh zeroed array, so pixels are not kept across a resize. The owning
// image's logical screen then grows to cover the frame. Example: screen width 100, Left 50, Width
// 80 gives 100 < 130, so a warning is raised and the width becomes 130. No warning is raised when
// the screen size was still 0.
void TGIFSubImage::SetBoundsRect(int Left, int Top, int Width, int Height) {
  bool sizeChanged = Width != FWidth || Height != FHeight;
  FLeft = WORD(Left);
  FTop = WORD(Top);
  FWidth = WORD(Width);
  FHeight = WORD(Height);
  if (sizeChanged) {
    ReleaseBitmap();
    ReleaseMask();
    ReleasePixels();
    AllocatePixels();
  }
  if (!FImage)
    return;
  bool warned = false;
  if (FImage->GetWidth() < FLeft + FWidth) {
    if (FImage->GetWidth() > 0) {
      Warning(1, "Image width too small for contained frames");
      warned = true;
    }
    FImage->SetWidth(FLeft + FWidth);
  }
  if (FImage->GetHeight() < FTop + FHeight) {
    if (FImage->GetHeight() > 0) {
      Warning(1, "Image height too small for contained frames");
      warned = true;
    }
    FImage->SetHeight(FTop + FHeight);
  }
  if (warned)
    Warning(1, "Image exceeds Logical Screen size");
}

TGIFColorMap *TGIFSubImage::ActiveColorMap() {
  // The local map wins when it has colours, then a non-empty global map; otherwise the empty local
  // map is returned.
  if (FColorMap->Count() > 0 || !FImage)
    return FColorMap.get();
  if (FImage->GlobalColorMap().Count() > 0)
    return &FImage->GlobalColorMap();
  return FColorMap.get();
}

void TGIFSubImage::AllocatePixels() {
  ReleasePixels();
  // Example: 10000 x 10000 = 100,000,000 exceeds MaxPixels (67,108,864) and raises EOutOfMemory
  // before anything is allocated.
  long long size = (long long)FWidth * FHeight;
  if (size <= 0)
    return;
  if (size > MaxPixels)
    throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  FData.reset(static_cast<BYTE *>(std::calloc(size_t(size), 1)));
  if (!FData)
    throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  FDataSize = size;
}

void TGIFSubImage::ReleasePixels() {
  FData.reset();
  FDataSize = 0;
}

void TGIFSubImage::EnsurePixels() {
  if (!FData)
    AllocatePixels();
  // A zero width or height allocates nothing, so it ends up here.
  if (FDataSize == 0)
    GIFError("Image is empty");
}

BYTE *TGIFSubImage::ScanLine(int Row) {
  if (Row < 0 || Row >= FHeight)
    GIFError("Invalid pixel coordinates");
  EnsurePixels();
  // Rows are packed with no padding: row 2 of a 10-wide frame starts at byte 20.
  return FData.get() + size_t(FWidth) * size_t(Row);
}

BYTE TGIFSubImage::Pixel(int X, int Y) {
  if (X < 0 || X >= FWidth)
    GIFError("Invalid pixel coordinates");
  return ScanLine(Y)[X];
}

void TGIFSubImage::ReplaceBitmap() {
  ReleaseBitmap();
  FBitmap = std::make_unique<TBitmap>();
}

void TGIFSubImage::ReleaseBitmap() {
  FBitmap.reset();
}

void TGIFSubImage::ReleaseMask() {
  if (FMask)
    DeleteGdiObject(FMask);
  FMask = nullptr;
  FMaskStale = true;
}

bool TGIFSubImage::HasMask() {
  // The mask is made only while a plain bitmap is built, so a stale mask on a transparent frame
  // forces that bitmap to be rebuilt.
  if (FMaskStale && FTransparent) {
    ReleaseBitmap();
    GetBitmap();
  }
  return FMask != nullptr;
}

TGIFVersion TGIFSubImage::GetVersion() const {
  if (FColorMap->Optimized())
    return gv89a;
  TGIFVersion version = gv87a;
  // The loop stops once any part needs 89a, which is the highest version.
  for (int i = 0; i < FExtensions->Count() && version < gv89a; ++i)
    version = std::max(version, FExtensions->Items(i)->GetVersion());
  return version;
}

// ---- assignment ---------------------------------------------------------------

void TGIFSubImage::Assign(TPersistent *Source) {
  if (Source == this)
    return;
  if (!Source) {
    Clear();
    return;
  }
  // A frame source is copied field by field. Pixels are copied up to the smaller of the two sizes.
  if (auto *frame = dynamic_cast<TGIFSubImage *>(Source)) {
    Clear();
    if (frame->IsEmpty())
      return;
    FSeparator = frame->FSeparator;
    FLeft = frame->FLeft;
    FTop = frame->FTop;
    FWidth = frame->FWidth;
    FHeight = frame->FHeight;
    FPackedFields = frame->FPackedFields;
    FTransparent = frame->FTransparent;
    AllocatePixels();
    if (FData && frame->FData)
      std::memcpy(FData.get(), frame->FData.get(), size_t(std::min(FDataSize, frame->FDataSize)));
    FColorMap->Assign(frame->FColorMap.get());
    // Extensions are copied by saving the source's list and loading it for this frame, so each
    // copy is a new object that belongs to this frame.
    if (frame->FExtensions->Count() > 0) {
      TMemoryStream stream;
      frame->FExtensions->SaveToStream(stream);
      stream.SetPosition(0);
      FExtensions->LoadFromStream(stream, this);
    }
    // A cached bitmap is copied only when the source already has one, so the source is not made to
    // render.
    if (frame->HasCachedBitmap()) {
      ReplaceBitmap();
      FBitmap->Assign(frame->GetBitmap());
    }
    return;
  }
  if (auto *bitmap = dynamic_cast<TBitmap *>(Source)) {
    AssignFromBitmap(bitmap);
    return;
  }
  if (auto *graphic = dynamic_cast<TGraphic *>(Source)) {
    AssignFromGraphic(graphic);
    return;
  }
  TGIFItem::Assign(Source);
}

void TGIFSubImage::AssignFromBitmap(TBitmap *Source) {
  Clear();
  if (Source->Empty())
    return;
  SetWidth(Source->Width());
  SetHeight(Source->Height());
  TPixelFormat format = Source->PixelFormat();
  // Without an owning image, reduction falls back to the 216-colour web palette, nearest-colour
  // matching and 8 bits.
  if (!IsPaletted(format)) {
    TColorReduction method = FImage ? FImage->ReductionMethod : WebPalette216;
    TDitherMode dither = FImage ? FImage->DitherMethod : NearestColor;
    int bits = FImage ? FImage->QuantizeBits() : 8;
    FBitmap = ReduceBitmapColors(Source, method, dither, bits, nullptr);
    format = FBitmap->PixelFormat();
  } else {
    ReplaceBitmap();
    FBitmap->Assign(Source);
  }
  // Pixels are allocated after the bitmap is set, because the earlier resizes freed them.
  AllocatePixels();
  if (FImage)
    FImage->Progress(this, psStarting, 0, false, NoRect, "Converting...");
  bool failed = true;
  // The ending report runs even when the import raises; failed then stays true and reports 0%.
  const ql::ScopeExit ending([this, &failed] {
    if (FImage)
      FImage->Progress(this, psEnding, failed ? 0 : 100, FImage->PaletteModified, NoRect,
                       "Converting...");
  });
  // Any other format is read back from the bitmap as 24-bit.
  if (format != pf1bit && format != pf4bit && format != pf8bit && format != pf24bit)
    format = pf24bit;
  ImportBitmap(format);
  if (Source->Transparent())
    TransparencyFromMaskHandle(Source->MaskHandle());
  failed = false;
}

void TGIFSubImage::ImportBitmap(TPixelFormat Format) {
  TDIBReader reader(FBitmap.get(), Format);
  int width = FWidth;
  int height = FHeight;
  // The reader may be larger than the frame, but never smaller.
  if (reader.Width() < width || reader.Height() < height)
    GIFError("Invalid image dimensions");
  // Reports every 32nd row; row 64 of 200 gives 64*100/200 = 32%.
  auto progress = [&](int row) {
    if (FImage && row % 32 == 0)
      FImage->Progress(this, psRunning, BYTE(MulDivInt(row, 100, height)), false, NoRect,
                       "Converting...");
  };
  BYTE *dst = FData.get();
  switch (Format) {
  case pf8bit:
    ImportColorTable(*FColorMap, BitmapColorTable(*FBitmap));
    for (int row = 0; row < height; ++row, dst += width) {
      progress(row);
      std::memcpy(dst, reader.GetScanline(row), size_t(width));
    }
    return;
  case pf4bit:
    FColorMap->ImportPalette(FBitmap->Palette());
    for (int row = 0; row < height; ++row, dst += width) {
      progress(row);
      const BYTE *src = static_cast<const BYTE *>(reader.GetScanline(row));
      for (int x = 0; x < width; ++x)
        dst[x] = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
    }
    return;
  case pf1bit:
    FColorMap->ImportPalette(FBitmap->Palette());
    for (int row = 0; row < height; ++row, dst += width) {
      progress(row);
      const BYTE *src = static_cast<const BYTE *>(reader.GetScanline(row));
      for (int x = 0; x < width; ++x)
        dst[x] = (src[x / 8] >> (7 - (x & 7))) & 1;
    }
    return;
  default:
    break;
  }
  // 24 bits: the colour map is built in order of first appearance, with an
  // eight-slot cache of recent colours in front of the map's search. The map
  // is filled with red and blue exchanged and put right after the scan.
  struct Slot {
    COLORREF color;
    int index;
    bool used;
  } cache[8] = {};
  int last = 0;
  int next = 0;
  // The swap runs on scope exit, so the map is put right even when the scan raises.
  const ql::ScopeExit swapBack([&map = *FColorMap] {
    for (int i = 0; i < map.Count(); ++i)
      std::swap(map.Data()[i].Red, map.Data()[i].Blue);
  });
  for (int row = 0; row < height; ++row, dst += width) {
    progress(row);
    const BYTE *src = static_cast<const BYTE *>(reader.GetScanline(row));
    for (int x = 0; x < width; ++x, src += 3) {
      // Scanline bytes come in blue, green, red order, so blue lands in the low byte; this is the
      // red and blue exchange described above.
      COLORREF color = COLORREF(src[0]) | (COLORREF(src[1]) << 8) | (COLORREF(src[2]) << 16);
      int found = -1;
      int slot = last;
      // The search runs backwards from the most recent hit and wraps around. Slots fill in order 0
      // to 7, so reaching an unused slot means no more remain to check.
      do {
        if (!cache[slot].used)
          break;
        if (cache[slot].color == color) {
          found = cache[slot].index;
          last = slot;
          break;
        }
        slot = slot == 0 ? 7 : slot - 1;
      } while (slot != last);
      if (found < 0) {
        found = FColorMap->AddUnique(color);
        // A new colour replaces the slots round-robin, overwriting the oldest once all eight are
        // used.
        cache[next] = Slot{color, found, true};
        last = next;
        next = (next + 1) & 7;
      }
      dst[x] = BYTE(found);
    }
  }
}

void TGIFSubImage::AssignFromGraphic(TGraphic *Source) {
  Clear();
  if (Source->Empty())
    return;
  auto bitmap = std::make_unique<TBitmap>();
  auto draw = [&] {
    bitmap->SetHeight(Source->Height());
    bitmap->SetWidth(Source->Width());
    bitmap->SetPixelFormat(pf24bit);
    bitmap->Canvas()->Draw(0, 0, Source);
  };
  // Icons and metafiles are drawn first; other graphics are asked to assign.
  std::string kind = Source->ClassName();
  bool drawFirst = kind == "TMetafile" || kind == "TIcon";
  // Whichever way is tried first, an Exception from it falls back to the other way.
  try {
    if (drawFirst)
      draw();
    else
      bitmap->Assign(Source);
  } catch (const Exception &) {
    if (drawFirst)
      bitmap->Assign(Source);
    else
      draw();
  }
  AssignFromBitmap(bitmap.get());
  // Transparency is applied after the conversion, because the 24-bit copy carries none.
  if (auto *metafile = dynamic_cast<TMetafile *>(Source))
    TransparencyFromMetafile(metafile);
  else if (auto *icon = dynamic_cast<TIcon *>(Source))
    TransparencyFromIcon(*icon);
}

void TGIFSubImage::AssignTo(TPersistent *Dest) {
  if (auto *bitmap = dynamic_cast<TBitmap *>(Dest)) {
    // GetBitmap builds the cached bitmap first when there is none.
    bitmap->Assign(GetBitmap());
    return;
  }
  TGIFItem::AssignTo(Dest);
}

// ---- bitmap and palette ---------------------------------------------------------

std::unique_ptr<TBitmap> TGIFSubImage::NewFrameBitmap() {
  auto bitmap = std::make_unique<TBitmap>();
  // Frames over 500,000 pixels start as 1-bit bitmaps.
  if ((long long)FWidth * FHeight > 500000)
    bitmap->SetPixelFormat(pf1bit); // sizing then allocates no full-colour picture
  // Only an empty frame gets its size and palette here.
  if (IsEmpty()) {
    bitmap->SetWidth(FWidth);
    bitmap->SetHeight(FHeight);
    bitmap->SetPalette(CopyPalette(Palette()));
  }
  return bitmap;
}

std::unique_ptr<TBitmap> TGIFSubImage::CreatePlainBitmap() {
  auto bitmap = NewFrameBitmap();
  if (IsEmpty())
    return bitmap;
  TDIBWriter writer(bitmap.get(), pf8bit, FWidth, FHeight, Palette());
  // A mask is built only when it is stale, the frame is transparent, no mask exists and a graphic
  // control names the transparent index. Stale is cleared in every case.
  bool buildMask = FMaskStale && FTransparent && !FMask && FGraphicControl;
  FMaskStale = false;
  // Mask rows are padded to 16-bit words: width 20 gives (35/16)*2 = 4 bytes.
  int maskRow = (FWidth + 15) / 16 * 2;
  std::vector<BYTE> mask;
  if (buildMask)
    mask.assign(size_t(maskRow) * FHeight, 0);
  BYTE transparent = FGraphicControl ? FGraphicControl->TransparentColorIndex : 0;
  bool anyMasked = false;
  const BYTE *src = FData.get();
  for (int row = 0; row < FHeight; ++row, src += FWidth) {
    BYTE *dst = static_cast<BYTE *>(writer.GetScanline(row));
    if (FImage && row % 32 == 0)
      FImage->Progress(this, psRunning, BYTE(MulDivInt(row, 100, FHeight)), false, NoRect,
                       "Rendering...");
    std::memcpy(dst, src, FWidth);
    if (!buildMask)
      continue;
    BYTE *m = mask.data() + size_t(maskRow) * row;
    for (int x = 0; x < FWidth; ++x)
      if (src[x] == transparent) {
        // Transparent pixels set their mask bit, most significant bit first, which is the bit
        // MaskedStretchBlt skips.
        m[x / 8] |= BYTE(0x80 >> (x & 7));
        anyMasked = true;
      }
  }
  // No mask is made when no pixel uses the transparent index.
  if (buildMask && anyMasked)
    FMask = CreateMaskBitmap(FWidth, FHeight, mask.data());
  writer.Finish();
  return bitmap;
}

TBitmap *TGIFSubImage::GetBitmap() {
  if (FBitmap)
    return FBitmap.get();
  if (IsEmpty())
    return nullptr;
  try {
    if (FImage)
      FImage->Progress(this, psStarting, 0, false, NoRect, "Rendering...");
    bool failed = true;
    const ql::ScopeExit ending([this, &failed] {
      if (FImage)
        FImage->Progress(this, psEnding, failed ? 0 : 100, FImage->PaletteModified, NoRect,
                         "Rendering...");
    });
    // Dithered rendering is chosen when the image asks for it; otherwise pixels are copied as
    // 8-bit indices.
    FBitmap = FImage && FImage->DoDither() ? CreateDitheredBitmap() : CreatePlainBitmap();
    failed = false;
  } catch (const EAbort &) {
    FBitmap.reset();
  }
  // Rendering may change the image's palette; the image is told about it so it can react.
  if (FImage && FImage->PaletteModified)
    FImage->Changed(this);
  return FBitmap.get();
}

HPALETTE TGIFSubImage::Palette() {
  // The order of preference is: the cached bitmap's palette, the frame's own palette, the web
  // palette when dithering, the local map's palette, and last the image's palette. The palettes
  // made here are kept in FPalette; the image's palette is not stored.
  if (FBitmap && FBitmap->Palette())
    return FBitmap->Palette();
  if (FPalette)
    return FPalette;
  if (FImage && FImage->DoDither()) {
    FPalette = CreateWebPalette();
    return FPalette;
  }
  if (FColorMap->Count() > 0) {
    FPalette = FColorMap->ExportPalette();
    return FPalette;
  }
  return FImage ? FImage->GetPalette() : nullptr;
}

// The frame takes over Value and deletes the palette it held before. A cached bitmap whose palette
// differs is dropped, and the image is marked palette-modified.
void TGIFSubImage::SetPalette(HPALETTE Value) {
  if (Value == FPalette)
    return;
  if (FPalette)
    DeleteGdiObject(FPalette);
  bool drop = FBitmap && FBitmap->Palette() != Value;
  FPalette = Value;
  if (drop) {
    ReleaseBitmap();
    if (FImage) {
      FImage->PaletteModified = true;
      FImage->Changed(this);
    }
  }
}

// ---- stream -----------------------------------------------------------------------

void TGIFSubImage::SaveToStream(TStream &Stream) {
  // Extensions are written even for an empty frame, which then writes no descriptor.
  FExtensions->SaveToStream(Stream);
  if (IsEmpty())
    return;
  if (FColorMap->Count() > 0) {
    // Bit 0x80 marks a local table, 0x20 marks the sorted flag, and the low three bits hold
    // bits-1. Example: 16 colours at 4 bits give 0x83. Without a local map these bits are cleared
    // and the interlace bit 0x40 is kept.
    FPackedFields = BYTE(0x80 | (FColorMap->Optimized() ? 0x20 : 0) | ((BitsPerPixel() - 1) & 7));
  } else {
    FPackedFields &= BYTE(~(0x80 | 0x20 | 0x07));
  }
  // Positions and sizes are stored little-endian.
  BYTE descriptor[10] = {FSeparator,        BYTE(FLeft & 0xFF),   BYTE(FLeft >> 8),
                         BYTE(FTop & 0xFF), BYTE(FTop >> 8),      BYTE(FWidth & 0xFF),
                         BYTE(FWidth >> 8), BYTE(FHeight & 0xFF), BYTE(FHeight >> 8),
                         FPackedFields};
  Stream.WriteBuffer(descriptor, 10);
  FColorMap->SaveToStream(Stream);
  int bits;
  int colors;
  if (FColorMap->Count() > 0) {
    colors = FColorMap->Count();
    bits = FColorMap->BitsPerPixel();
  } else {
    // Without a local map the image's depth sets the code size; 8 is used when there is no image.
    bits = FImage ? FImage->BitsPerPixel() : 8;
    colors = 1 << bits;
  }
  std::unique_ptr<TGIFEncoder> encoder;
  if (FImage && FImage->CodingMethod == RleCoding)
    encoder = std::make_unique<TRLEEncoder>();
  else
    encoder = std::make_unique<TLZWEncoder>();
  encoder->Encode(Stream, BYTE(bits), FWidth, FHeight, Interlaced(), FData.get(), colors);
}

void TGIFSubImage::LoadFromStream(TStream &Stream) {
  Clear();
  FExtensions->LoadFromStream(Stream, this);
  BYTE b = 0;
  // The next byte is only peeked: an image trailer (0x3B) or a zero byte means no image follows,
  // and the frame stays empty.
  if (Stream.Read(&b, 1) != 1)
    return;
  Stream.Seek(-1, soFromCurrent);
  if (b == 0x3B || b == 0)
    return;
  BYTE descriptor[10];
  ReadCheck(Stream, descriptor, 10);
  const ql::ByteView fields(descriptor, sizeof descriptor);
  FSeparator = descriptor[0];
  FLeft = fields.U16(1);
  FTop = fields.U16(3);
  FWidth = fields.U16(5);
  FHeight = fields.U16(7);
  FPackedFields = descriptor[9];
  // A zero dimension takes the logical screen size, but only when an image owns the frame.
  if (FWidth == 0 || FHeight == 0) {
    if (FImage) {
      FWidth = WORD(FImage->GetWidth());
      FHeight = WORD(FImage->GetHeight());
    }
    Warning(1, "Image exceeds Logical Screen size");
  }
  if (FPackedFields & 0x80) {
    // The table size is 2 << n: n=3 gives 16 entries and n=7 gives 256.
    int count = 2 << (FPackedFields & 7);
    if (count < 2 || count > 256)
      GIFError("Invalid number of colors specified in Image Descriptor");
    FColorMap->LoadFromStream(Stream, count);
  }
  DecodeImageData(Stream);
}
