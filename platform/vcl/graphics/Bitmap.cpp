// TBitmap: storage, sharing, sizes, pixel formats, palette, drawing.
#include "platform/vcl/graphics/Bitmap.h"

#include "platform/vcl/graphics/Canvas.h"

#include <algorithm>
#include <cstring>

namespace {

const char kOutOfResources[] = "Out of system resources";

// Moves the pixel fields of one bitmap into another (objects themselves
// cannot be copied: they are registered GDI objects).
void AdoptPixels(GdiBitmap &to, GdiBitmap &from) {
  to.width = from.width;
  to.height = from.height;
  to.bitsPerPixel = from.bitsPerPixel;
  to.stride = from.stride;
  // Swapping rather than copying leaves `from` holding the target's previous rows and colour
  // table, so they are freed when the temporary goes.
  to.bits.swap(from.bits);
  to.colors.swap(from.colors);
  to.redMask = from.redMask;
  to.greenMask = from.greenMask;
  to.blueMask = from.blueMask;
  to.bottomUp = from.bottomUp;
}

// Each value is 0xRRGGBB: 0x800000 becomes red 0x80, green 0, blue 0, because the low byte goes to
// rgbBlue.
std::vector<RGBQUAD> TableOf(std::initializer_list<DWORD> rgb) {
  std::vector<RGBQUAD> out;
  for (DWORD c : rgb)
    out.push_back(RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0});
  return out;
}

std::vector<RGBQUAD> TableOf(const std::vector<PALETTEENTRY> &entries) {
  std::vector<RGBQUAD> out;
  for (const PALETTEENTRY &e : entries)
    out.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
  return out;
}

// The sixteen-colour table used for pf4bit conversions, built on first use and kept for the
// program's life.
const std::vector<RGBQUAD> &VgaTable() {
  static const std::vector<RGBQUAD> table =
      TableOf({0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
               0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF});
  return table;
}

bool IsMasks(const GdiBitmap &b, DWORD r, DWORD g, DWORD bl) {
  return b.redMask == r && b.greenMask == g && b.blueMask == bl;
}

// Fills a bitmap with white (the nearest entry on indexed bitmaps).
void FillWhite(GdiBitmap &b) {
  // An empty bitmap has no row 0 to copy from, so nothing is written.
  if (b.height == 0 || b.width == 0)
    return;
  if (b.bitsPerPixel == 24 || b.bitsPerPixel == 32) {
    std::fill(b.bits.begin(), b.bits.end(), BYTE(0xFF));
    return;
  }
  // Only row 0 goes through WritePixel; every other row is a byte copy of it, which is valid
  // because all rows share one stride.
  for (int x = 0; x < b.width; ++x)
    ql::WritePixel(b, x, 0, 0xFFFFFF);
  for (int y = 1; y < b.height; ++y)
    std::memcpy(b.row(y), b.row(0), size_t(b.stride));
}

} // namespace

// Shared by every TBitmap that was assigned the same pixels; bmp points into the object registered
// under handle, so it stays valid until handle is deleted in the destructor.
struct TBitmap::Image {
  HBITMAP handle = nullptr;
  GdiBitmap *bmp = nullptr;
  HPALETTE palette = nullptr; // owned
  HBITMAP mask = nullptr;     // owned
  // Starts true, so a new bitmap reports pfDevice and bmDDB until a conversion, ScanLine or a load
  // clears it.
  bool ddb = true;

  Image() {
    auto b = std::make_unique<GdiBitmap>();
    // A 0 x 0 bitmap at 32 bits, so Empty is true and the pixel format is the device one.
    ql::AllocateBitmap(*b, 0, 0, 32);
    bmp = b.get();
    handle = GdiRegister(std::move(b));
  }
  ~Image() {
    if (mask)
      GdiDelete(mask);
    if (palette)
      GdiDelete(palette);
    GdiDelete(handle);
  }
  Image(const Image &) = delete;
  Image &operator=(const Image &) = delete;

  // Copies pixels, the ddb flag and a separate palette handle; the mask is not copied, since
  // MaskHandle rebuilds it on each call.
  std::shared_ptr<Image> Clone() const {
    auto copy = std::make_shared<Image>();
    copy->bmp->CopyPixelsFrom(*bmp);
    copy->ddb = ddb;
    if (palette)
      copy->palette = CopyPalette(palette);
    return copy;
  }
  void DropPalette() {
    if (palette)
      GdiDelete(palette);
    palette = nullptr;
  }
};

TBitmap::TBitmap() : image_(std::make_shared<Image>()) {}

// The canvas's DC may still have this image's bitmap selected, so it is released while image_ is
// alive.
TBitmap::~TBitmap() {
  if (canvas_)
    canvas_->FreeHandle();
}

static TGraphic *NewBitmap() {
  return new TBitmap;
}

const TGraphicClass &TBitmap::Class() {
  static const TGraphicClass info{"TBitmap", &NewBitmap};
  return info;
}

// Any DC selected the old image's bitmap, so it is freed before image_ points elsewhere.
void TBitmap::Replace(std::shared_ptr<Image> image) {
  if (canvas_)
    canvas_->FreeHandle();
  image_ = std::move(image);
}

// Copy-on-write: only when another TBitmap shares image_ does it get a private clone; with one
// owner nothing is copied.
void TBitmap::Unique() {
  if (image_.use_count() > 1)
    Replace(image_->Clone());
}

GdiBitmap &TBitmap::PixelsForWrite() {
  Unique();
  return *image_->bmp;
}

const GdiBitmap &TBitmap::Pixels() const {
  return *image_->bmp;
}

// Dropping the palette makes GetPalette rebuild it from the edited colour table.
void TBitmap::ColorTableChanged() {
  image_->DropPalette();
  PaletteModified = true;
}

void TBitmap::Assign(TPersistent *source) {
  // A null source empties the bitmap with a fresh 0 x 0 image.
  if (!source) {
    Replace(std::make_shared<Image>());
    Changed(this);
    return;
  }
  if (auto *bitmap = dynamic_cast<TBitmap *>(source)) {
    if (bitmap == this)
      return;
    // Shares the other bitmap's image instead of copying; the first write on either side unshares
    // it through Unique.
    Replace(bitmap->image_);
    SetTransparent(bitmap->Transparent());
    transparentColor_ = bitmap->transparentColor_;
    TransparentMode = bitmap->TransparentMode;
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

bool TBitmap::GetEmpty() const {
  return image_->bmp->width == 0 || image_->bmp->height == 0;
}

int TBitmap::GetWidth() const {
  return image_->bmp->width;
}

int TBitmap::GetHeight() const {
  return image_->bmp->height;
}

void TBitmap::SetWidth(int value) {
  SetSize(value, Height());
}

void TBitmap::SetHeight(int value) {
  SetSize(Width(), value);
}

void TBitmap::SetSize(int width, int height) {
  const GdiBitmap &old = *image_->bmp;
  if (width == old.width && height == old.height)
    return;
  GdiBitmap next;
  // Direct formats pass 0xFF to the allocator; indexed ones are whitened afterwards by FillWhite,
  // which picks the table entry for white.
  const bool direct = old.bitsPerPixel == 24 || old.bitsPerPixel == 32;
  if (width < 0 || height < 0 ||
      !ql::AllocateBitmap(next, width, height, old.bitsPerPixel, direct ? 0xFF : 0))
    throw EOutOfResources(kOutOfResources);
  // The colour table and masks are copied before FillWhite, so white is looked up in the same
  // table the old pixels index.
  next.colors = old.colors;
  next.redMask = old.redMask;
  next.greenMask = old.greenMask;
  next.blueMask = old.blueMask;
  if (!direct)
    FillWhite(next);
  // The overlap is kept: shrinking 100 x 80 to 50 x 90 copies 50 pixels of each of the 80 old
  // rows, and the rest stays white.
  const int w = std::min(width, old.width), h = std::min(height, old.height);
  for (int y = 0; y < h && w > 0; ++y) {
    if (old.bitsPerPixel >= 8) {
      // At 8 bits or more a row prefix is byte-aligned: 50 pixels at 24 bits are 150 bytes; below
      // 8 bits pixels share bytes and are copied one at a time.
      std::memcpy(next.row(y), old.row(y), size_t(w) * size_t(old.bitsPerPixel / 8));
      continue;
    }
    for (int x = 0; x < w; ++x)
      ql::WritePixel(next, x, y, ql::ReadPixel(old, x, y));
  }
  // The new pixels are built before Unique, so a failed allocation throws with the bitmap and its
  // sharing unchanged.
  Unique();
  if (canvas_)
    canvas_->FreeHandle();
  AdoptPixels(*image_->bmp, next);
  Changed(this);
}

TPixelFormat TBitmap::PixelFormat() const {
  const GdiBitmap &b = *image_->bmp;
  // A DDB always reports pfDevice whatever its stored depth.
  if (image_->ddb)
    return pfDevice;
  switch (b.bitsPerPixel) {
  case 1:
    return pf1bit;
  case 4:
    return pf4bit;
  case 8:
    return pf8bit;
  case 16:
    // Zero masks count as the 5-5-5 layout, so 16-bit images without masks are pf15bit; 5-6-5 is
    // pf16bit and any other mask set is pfCustom.
    if (IsMasks(b, 0, 0, 0) || IsMasks(b, 0x7C00, 0x3E0, 0x1F))
      return pf15bit;
    return IsMasks(b, 0xF800, 0x7E0, 0x1F) ? pf16bit : pfCustom;
  case 24:
    return pf24bit;
  case 32:
    return IsMasks(b, 0, 0, 0) || IsMasks(b, 0xFF0000, 0xFF00, 0xFF) ? pf32bit : pfCustom;
  default:
    return pfCustom;
  }
}

void TBitmap::ConvertTo(int bitsPerPixel, bool ddb, const std::vector<RGBQUAD> &table, DWORD r,
                        DWORD g, DWORD b) {
  const GdiBitmap &old = *image_->bmp;
  GdiBitmap next;
  // Masked 16-bit and custom-mask targets are rebuilt pixel by pixel with the masks set first;
  // other depths go through ConvertBitmap with the given colour table.
  if (bitsPerPixel == 16 || r != 0) {
    if (!ql::AllocateBitmap(next, old.width, old.height, bitsPerPixel))
      throw EOutOfResources(kOutOfResources);
    next.redMask = r;
    next.greenMask = g;
    next.blueMask = b;
    for (int y = 0; y < old.height; ++y)
      for (int x = 0; x < old.width; ++x)
        ql::WritePixel(next, x, y, ql::ReadPixel(old, x, y));
  } else if (!ql::ConvertBitmap(old, bitsPerPixel, table, next)) {
    throw EOutOfResources(kOutOfResources);
  }
  // As in SetSize, the conversion finishes before Unique, so an exception leaves the bitmap as it
  // was.
  Unique();
  if (canvas_)
    canvas_->FreeHandle();
  AdoptPixels(*image_->bmp, next);
  image_->ddb = ddb;
  if (bitsPerPixel <= 8 || old.bitsPerPixel <= 8)
    image_->DropPalette(); // the colour table is the palette now
  Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
  if (value == PixelFormat())
    return;
  const GdiBitmap &b = *image_->bmp;
  std::vector<RGBQUAD> table;
  switch (value) {
  case pfDevice:
    ConvertTo(32, true, {}, 0, 0, 0);
    return;
  case pf1bit:
    ConvertTo(1, false, TableOf({0x000000, 0xFFFFFF}), 0, 0, 0);
    return;
  case pf4bit:
    ConvertTo(4, false, VgaTable(), 0, 0, 0);
    return;
  case pf8bit:
    // pf8bit keeps the current colour table when there is one, otherwise uses the palette's
    // entries, otherwise passes an empty table to ConvertBitmap.
    if (b.bitsPerPixel <= 8 && !b.colors.empty())
      table = b.colors;
    else if (image_->palette)
      table = TableOf(static_cast<GdiPalette *>(GdiLookup(image_->palette))->entries);
    ConvertTo(8, false, table, 0, 0, 0);
    return;
  case pf15bit:
    // Zero masks, which PixelFormat reads back as pf15bit.
    ConvertTo(16, false, {}, 0, 0, 0);
    return;
  case pf16bit:
    ConvertTo(16, false, {}, 0xF800, 0x7E0, 0x1F);
    return;
  case pf24bit:
    ConvertTo(24, false, {}, 0, 0, 0);
    return;
  case pf32bit:
    ConvertTo(32, false, {}, 0, 0, 0);
    return;
  default:
    throw EInvalidGraphic("Invalid pixel format");
  }
}

TBitmapHandleType TBitmap::HandleType() const {
  return image_->ddb ? bmDDB : bmDIB;
}

void TBitmap::SetHandleType(TBitmapHandleType value) {
  if (value == HandleType())
    return;
  if (value == bmDDB) {
    // Becoming a DDB always means converting to 32 bits; becoming a DIB only clears the flag and
    // keeps the pixels.
    ConvertTo(32, true, {}, 0, 0, 0);
    return;
  }
  Unique();
  image_->ddb = false; // the device format as a section: 32 bits
  Changed(this);
}

bool TBitmap::Monochrome() const {
  const GdiBitmap &b = *image_->bmp;
  if (b.bitsPerPixel != 1)
    return false;
  // A 1-bit bitmap without a two-entry table counts as monochrome; with one, entry 0 must be black
  // and entry 1 white.
  if (b.colors.size() < 2)
    return true;
  auto rgb = [](const RGBQUAD &q) { return DWORD(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue; };
  return rgb(b.colors[0]) == 0 && rgb(b.colors[1]) == 0xFFFFFF;
}

void *TBitmap::ScanLine(int row) {
  if (row < 0 || row >= Height())
    throw EInvalidGraphicOperation("Scan line index out of range");
  Unique();
  // Clearing ddb makes PixelFormat report the real depth from now on, so pixel data written
  // through the row is read with that layout.
  image_->ddb = false; // scan lines are DIB memory
  return image_->bmp->row(row);
}

HBITMAP TBitmap::Handle() {
  // Unshared first, so drawing through the handle cannot change another TBitmap's pixels.
  Unique();
  return image_->handle;
}

TColor TBitmap::TransparentColor() const {
  // tmFixed only applies once a colour was set; otherwise, as in tmAuto, the colour comes from the
  // pixel at x 0, y Height - 1.
  if (TransparentMode == tmFixed && transparentColor_ != clDefault)
    return transparentColor_;
  const GdiBitmap &b = *image_->bmp;
  if (b.width == 0 || b.height == 0)
    return clDefault;
  // The top byte is masked off so a 32-bit pixel compares as plain RGB.
  return TColor(ql::PixelToColor(ql::ReadPixel(b, 0, b.height - 1) & 0xFFFFFF));
}

HBITMAP TBitmap::MaskHandle() {
  // The mask is rebuilt from the current pixels on each call and replaces the previous one, which
  // is deleted.
  Unique();
  const GdiBitmap &b = *image_->bmp;
  auto mask = std::make_unique<GdiBitmap>();
  if (!ql::AllocateBitmap(*mask, b.width, b.height, 1))
    throw EOutOfResources(kOutOfResources);
  const std::uint32_t key = ql::ColorToPixel(ColorToRGB(TransparentColor()));
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      ql::WritePixel(*mask, x, y, (ql::ReadPixel(b, x, y) & 0xFFFFFF) == key ? 0xFFFFFF : 0);
  if (image_->mask)
    GdiDelete(image_->mask);
  image_->mask = GdiRegister(std::move(mask));
  return image_->mask;
}

HPALETTE TBitmap::GetPalette() {
  if (image_->palette)
    return image_->palette;
  const GdiBitmap &b = *image_->bmp;
  // Without a set palette, only indexed bitmaps with a colour table get one; direct formats return
  // nullptr.
  if (b.bitsPerPixel > 8 || b.colors.empty())
    return nullptr;
  std::vector<PALETTEENTRY> entries;
  for (const RGBQUAD &q : b.colors)
    entries.push_back(PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
  // Cached in the image until DropPalette, so later calls return the same handle.
  image_->palette = ql::CreatePaletteOf(entries);
  return image_->palette;
}

void TBitmap::SetPalette(HPALETTE value) {
  // Returning early keeps DropPalette from deleting the palette being set.
  if (value == image_->palette)
    return;
  Unique();
  image_->DropPalette();
  image_->palette = value;
  GdiBitmap &b = *image_->bmp;
  if (auto *palette = GdiLookupAs<GdiPalette>(value, OBJ_PAL); palette && b.bitsPerPixel <= 8) {
    std::vector<RGBQUAD> table = TableOf(palette->entries);
    // The table is cut to the depth's capacity: a 256-entry palette on a 4-bit bitmap keeps its
    // first 16 entries.
    table.resize(std::min<size_t>(table.size(), size_t(1) << b.bitsPerPixel));
    if (!table.empty())
      b.colors = table;
  }
  PaletteModified = true;
  Changed(this);
}

TCanvas *TBitmap::Canvas() {
  // Created on first use and owned by the bitmap; it draws on this bitmap's pixels.
  if (!canvas_)
    canvas_ = std::make_unique<TBitmapCanvas>(*this);
  return canvas_.get();
}

void TBitmap::Draw(TCanvas &canvas, const TRect &rect) {
  GdiBitmap *target = canvas.Surface();
  if (!target || Empty())
    return;
  const GdiBitmap &b = *image_->bmp;
  ql::Pixels32 src = ql::ToPixels32(b);
  ql::BlitSurface surface{target};
  ql::BlitOp op;
  // Drawing uses COLORONCOLOR, which drops rows and columns when shrinking instead of blending
  // them.
  op.stretchMode = COLORONCOLOR;
  if (Transparent()) {
    op.kind = ql::BlitOp::Transparent;
    // Pixels matching the transparent colour are skipped; otherwise the canvas's CopyMode applies,
    // with the brush colour as the pattern for modes that use one.
    op.transparentKey = ql::ColorToPixel(ColorToRGB(TransparentColor()));
  } else {
    op.rop = canvas.CopyMode;
    op.pattern.kind = ql::BlitPattern::Solid;
    op.pattern.color = ql::ColorToPixel(ColorToRGB(canvas.Brush.Color));
  }
  ql::StretchBlitDevice(surface, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, &src, 0, 0, b.width, b.height, op);
}
