/*
 * Reads and writes the GIF signature, version and logical screen descriptor, with the global
 * colour table that follows when the packed fields say so. Prepare rebuilds the packed fields from
 * the colour map and the owning image before each save. Loading stores the fields as read and
 * sizes the table from them. Assign copies another header, or takes a bare colour map as the new
 * global table with the screen fields cleared.
 */
#include "engine/gif/GIFHeader.h"

#include "engine/gif/GIFException.h"
#include "engine/gif/GIFImage.h"
#include "engine/gif/GIFStreamHelpers.h"
#include "platform/base/ByteView.h"

#include <cctype>
#include <cstring>

TGIFHeader::TGIFHeader(TGIFImage *Image)
    : TGIFItem(Image), FColorMap(std::make_unique<TGIFGlobalColorMap>(this)) {
  Clear();
}

TGIFHeader::~TGIFHeader() = default;

void TGIFHeader::Clear() {
  FColorMap->Clear();
  ScreenWidth = 0;
  ScreenHeight = 0;
  PackedFields = 0;
  BackgroundColorIndex = 0;
  AspectRatio = 0;
}

void TGIFHeader::Assign(TPersistent *Source) {
  if (auto *header = dynamic_cast<TGIFHeader *>(Source)) {
    if (header == this)
      return;
    FColorMap->Assign(&header->ColorMap());
    ScreenWidth = header->ScreenWidth;
    ScreenHeight = header->ScreenHeight;
    PackedFields = header->PackedFields;
    BackgroundColorIndex = header->BackgroundColorIndex;
    AspectRatio = header->AspectRatio;
    return;
  }
  if (auto *map = dynamic_cast<TGIFColorMap *>(Source)) {
    // Clearing first resets the screen size and fields, so only the colours come from the map.
    Clear();
    FColorMap->Assign(map);
    return;
  }
  TGIFItem::Assign(Source);
}

TGIFVersion TGIFHeader::GetVersion() const {
  // 89a is needed when the map is marked optimized or an aspect ratio is stored; otherwise the
  // header is 87a.
  return FColorMap->Optimized() || AspectRatio != 0 ? gv89a : gv87a;
}

COLORREF TGIFHeader::BackgroundColor() {
  return FColorMap->GetColor(BackgroundColorIndex);
}

void TGIFHeader::Prepare() {
  // Without an image, the header's own map decides the resolution.
  int resolution = FImage ? FImage->ColorResolution() : ColorResolution();
  int size;
  BYTE packed = 0;
  if (FColorMap->Count() > 0) {
    // 0x80 marks a global table and 0x08 an optimized one. The size field holds bits per pixel
    // minus one, so a 256-colour map gives 8 - 1 = 7.
    packed |= 0x80;
    if (FColorMap->Optimized())
      packed |= 0x08;
    size = FColorMap->BitsPerPixel() - 1;
  } else {
    // Without a table, the size field still takes the image's deepest bits per pixel, minus one.
    size = (FImage ? FImage->BitsPerPixel() : 0) - 1;
  }
  // Resolution goes in bits 4-6 and size in bits 0-2; each is masked so it cannot spill into the
  // other bits.
  packed |= BYTE((resolution << 4) & 0x70);
  packed |= BYTE(size & 7);
  PackedFields = packed;
}

void TGIFHeader::SaveToStream(TStream &Stream) {
  // The image's version is the highest among its frames. An image with no frames, or no image at
  // all, gives gvUnknown and cannot be saved.
  TGIFVersion version = FImage ? FImage->Version() : gvUnknown;
  if (version == gvUnknown)
    GIFError("Unsupported GIF version");
  Prepare();
  Stream.WriteBuffer("GIF", 3);
  Stream.WriteBuffer(version == gv87a ? "87a" : "89a", 3);
  // Width and height are little-endian WORDs.
  BYTE descriptor[7] = {BYTE(ScreenWidth & 0xFF),
                        BYTE(ScreenWidth >> 8),
                        BYTE(ScreenHeight & 0xFF),
                        BYTE(ScreenHeight >> 8),
                        PackedFields,
                        BackgroundColorIndex,
                        AspectRatio};
  Stream.WriteBuffer(descriptor, 7);
  // The table is written only when Prepare set its flag, that is, when the map holds colours.
  if (PackedFields & 0x80)
    FColorMap->SaveToStream(Stream);
}

void TGIFHeader::LoadFromStream(TStream &Stream) {
  auto isGif = [](const char *s) {
    return std::toupper((unsigned char)s[0]) == 'G' && std::toupper((unsigned char)s[1]) == 'I' &&
           std::toupper((unsigned char)s[2]) == 'F';
  };
  long long start = Stream.Position();
  char signature[6];
  ReadCheck(Stream, signature, 6);
  // Only the first three letters are checked, case-insensitively; the version letters are not
  // looked at.
  if (!isGif(signature)) {
    // Some writers put a few bytes in front of the signature.
    Stream.SetPosition(start + 4);
    ReadCheck(Stream, signature, 6);
    if (!isGif(signature))
      GIFError("Invalid GIF signature");
  }
  BYTE descriptor[7];
  ReadCheck(Stream, descriptor, 7);
  const ql::ByteView fields(descriptor, sizeof descriptor);
  ScreenWidth = fields.U16(0);
  ScreenHeight = fields.U16(2);
  PackedFields = descriptor[4];
  BackgroundColorIndex = descriptor[5];
  AspectRatio = descriptor[6];
  // Without the global-table flag, any earlier colours are dropped.
  if (!(PackedFields & 0x80)) {
    FColorMap->Clear();
    return;
  }
  // Size field n gives 2 << n colours: 0 gives 2 and 7 gives 256.
  int count = 2 << (PackedFields & 7);
  if (count < 2 || count > 256)
    GIFError("Invalid number of colors specified in Screen Descriptor");
  FColorMap->LoadFromStream(Stream, count);
}
