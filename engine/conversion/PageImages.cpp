#include "engine/conversion/PageImages.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "common/ContentBounds.h"
#include "engine/conversion/PageImagesColors.h"
#include "engine/conversion/PageImagesMarkup.h"
#include "engine/conversion/PageRendererContext.h"
#include "engine/conversion/PageRendererDevice.h"
#include "engine/conversion/PageRendererGdi.h"
#include "engine/gif/reduction/Palettes.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Canvas.h"

namespace {

constexpr int32_t MinCutOutSide = 50;

void PlayRecord(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record, int handleCount) {
  PlayEnhMetaFileRecord(dc, table, record, static_cast<UINT>(handleCount));
}

RECT Intersect(const RECT &a, const RECT &b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right < r.left)
    r.right = r.left;
  if (r.bottom < r.top)
    r.bottom = r.top;
  return r;
}

// A new 24-bit bitmap holding the (left, top, width, height) part of source.
std::unique_ptr<TBitmap> CopyOf(TBitmap &source, int32_t left, int32_t top, int32_t width,
                                int32_t height) {
  auto out = std::make_unique<TBitmap>();
  out->SetPixelFormat(pf24bit);
  out->SetSize(width, height);
  BitBlt(out->Canvas()->Handle(), 0, 0, width, height, source.Canvas()->Handle(), left, top,
         SRCCOPY);
  return out;
}

// Grows last by next when next continues it edge to edge to the right or
// below with the same height or width, so that the two make one rectangle:
// a picture printed as tiles comes out as one picture. A region that lies
// within last adds nothing (a mask and its image). Every region is cut
// from the same finished page, so the joined one shows what both showed.
bool ExtendRegion(TImageRegion &last, const TImageRegion &next) {
  if (next.Left >= last.Left && next.Top >= last.Top &&
      next.Left + next.Width <= last.Left + last.Width &&
      next.Top + next.Height <= last.Top + last.Height)
    return true;
  if (next.Top == last.Top && next.Height == last.Height && next.Left == last.Left + last.Width) {
    last.Width += next.Width;
    return true;
  }
  if (next.Left == last.Left && next.Width == last.Width && next.Top == last.Top + last.Height) {
    last.Height += next.Height;
    return true;
  }
  return false;
}

std::string PageText(const TEnumData &c) {
  return std::to_string(c.Page);
}

// Regions are only ever taken from inside the page bitmap: the job's crop
// rectangle can reach past a smaller page of the job.
bool InsideRegionBounds(const RECT &device, const TEnumData &c) {
  const RECT page{0, 0, c.BitmapWidth, c.BitmapHeight};
  const RECT bounds = c.Options.CropPages ? Intersect(c.CropRect, page) : page;
  return device.left >= bounds.left && device.top >= bounds.top && device.right <= bounds.right &&
         device.bottom <= bounds.bottom;
}

// The pixels of a region of a 24-bit bitmap, kept to be put back as they
// were, whatever the state of a device context drawing on it.
class TPixelRows {
public:
  TPixelRows(TBitmap &bitmap, const RECT &r)
      : left_(r.left), top_(r.top), bytes_(static_cast<size_t>(r.right - r.left) * 3) {
    if (bitmap.PixelFormat() != pf24bit)
      return;
    rows_.reserve(bytes_ * static_cast<size_t>(r.bottom - r.top));
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const auto *row = static_cast<const uint8_t *>(bitmap.ScanLine(y)) + left_ * 3;
      rows_.insert(rows_.end(), row, row + bytes_);
    }
  }
  void Restore(TBitmap &bitmap) const {
    if (bytes_ == 0)
      return;
    for (size_t i = 0; i * bytes_ < rows_.size(); ++i)
      std::copy_n(rows_.data() + i * bytes_, bytes_,
                  static_cast<uint8_t *>(bitmap.ScanLine(top_ + static_cast<int32_t>(i))) +
                      left_ * 3);
  }

private:
  int32_t left_;
  int32_t top_;
  size_t bytes_;
  std::vector<uint8_t> rows_;
};

void FillWith(TCanvas &canvas, const TRect &r, TColor colour) {
  canvas.Brush.Color = colour;
  canvas.Brush.Style = bsSolid;
  canvas.FillRect(r);
}

constexpr TColor PageBodyGrey = 0xAAAAAA;

PALETTEENTRY EntryOf(TColor colour) {
  return PALETTEENTRY{static_cast<BYTE>(colour & 0xFF), static_cast<BYTE>((colour >> 8) & 0xFF),
                      static_cast<BYTE>((colour >> 16) & 0xFF), 0};
}

// The border picture: background, one-pixel black frame, a drop shadow and
// the grey of the page body in the two corners the shadow leaves. It is an
// 8-bit picture whose palette holds exactly these three colours, so that
// the picture writers keep them as drawn whatever palette a picture of
// more colours would be reduced to.
std::unique_ptr<TBitmap> BorderPicture(int32_t w, int32_t h, TColor background) {
  auto p = std::make_unique<TBitmap>();
  p->SetPixelFormat(pf8bit);
  p->SetPalette(MakePalette({EntryOf(background), EntryOf(clBlack), EntryOf(PageBodyGrey)}));
  p->SetSize(w, h);
  TCanvas &canvas = *p->Canvas();
  FillWith(canvas, Rect(0, 0, w, h), background);
  canvas.Brush.Color = clBlack;
  canvas.FrameRect(Rect(0, 0, w - 3, h - 3));
  FillWith(canvas, Rect(3, h - 3, w, h), clBlack);
  FillWith(canvas, Rect(w - 3, 3, w, h), clBlack);
  FillWith(canvas, Rect(0, h - 3, 3, h), PageBodyGrey);
  FillWith(canvas, Rect(w - 3, 0, w, 3), PageBodyGrey);
  return p;
}

TColor PixelColour(TBitmap &b) {
  if (b.Width() < 1 || b.Height() < 1)
    return clWhite;
  const auto *row = static_cast<const uint8_t *>(b.ScanLine(0));
  return static_cast<TColor>(row[2] | (row[1] << 8) | (row[0] << 16));
}

} // namespace

void HandleBltRecord(const ENHMETARECORD *record, HDC dc, HANDLETABLE *table, int handleCount,
                     TEnumData &c) {
  const TBltDestination d =
      BltRecordDestination(record->iType, reinterpret_cast<const uint8_t *>(record), record->nSize);
  if (!d.Candidate) {
    PlayRecord(dc, table, record, handleCount);
    return;
  }
  HandleBitmapRecord(d, record, dc, table, handleCount, c);
}

void HandlePlgBltRecord(const ENHMETARECORD *record, HDC dc, HANDLETABLE *table, int handleCount,
                        TEnumData &c) {
  HandleBltRecord(record, dc, table, handleCount, c);
}

void HandleBitmapRecord(const TBltDestination &d, const ENHMETARECORD *record, HDC dc,
                        HANDLETABLE *table, int handleCount, TEnumData &c) {
  if (c.Options.TurnTextToImages || c.Options.SingleBackgroundImage) {
    PlayRecord(dc, table, record, handleCount);
    return;
  }
  // The picture's place on the page in page-bitmap pixels, whatever the
  // mapping and world transform: a page printed at a printer's resolution
  // draws a bitmap of n pixels over three times as many logical units.
  const std::optional<RECT> r =
      DeviceRectOf(dc, d.Left, d.Top, static_cast<int64_t>(d.Left) + d.Width,
                   static_cast<int64_t>(d.Top) + d.Height);
  if (!r || r->right - r->left <= MinCutOutSide || r->bottom - r->top <= MinCutOutSide ||
      !InsideRegionBounds(*r, c)) {
    PlayRecord(dc, table, record, handleCount);
    return;
  }
  if (!c.Pass.FirstPass) {
    PlayRecord(dc, table, record, handleCount);
    AddImageRegion(*r, c);
    return;
  }
  // A record that leaves one colour is a fill (a pattern blit, a solid
  // bitmap): it stays in the background. Any other is taken out of it again
  // and becomes a picture of its own.
  const TPixelRows under(*c.PageBitmap, *r);
  PlayRecord(dc, table, record, handleCount);
  if (CountBitmapColors(c.PageBitmap, r->left, r->top, r->right - r->left, r->bottom - r->top,
                        2) <= 1)
    return;
  under.Restore(*c.PageBitmap);
  AddImageRegion(*r, c);
}

bool AddImageRegion(const RECT &device, TEnumData &c) {
  if (!InsideRegionBounds(device, c))
    return false;
  const int32_t x = device.left;
  const int32_t y = device.top;
  std::vector<int32_t> &taken = c.Out.TakenRecords;
  const std::string id = PageText(c) + "p" + std::to_string(c.Pass.RecordIndex);
  if (c.Pass.FirstPass) {
    c.Out.PageStyles.push_back(PositionRule("style" + id, c.OffsetX + x, c.OffsetY + y));
    taken.push_back(c.Pass.RecordIndex);
    return true;
  }
  // Exactly the records the first pass left out of the background come out
  // as pictures, so that none of them is lost from the page.
  if (!std::binary_search(taken.begin(), taken.end(), c.Pass.RecordIndex))
    return false;
  const TImageRegion region{c.Pass.RecordIndex,
                            static_cast<int32_t>(c.Out.Lines.size()),
                            x,
                            y,
                            device.right - device.left,
                            device.bottom - device.top};
  std::vector<TImageRegion> &regions = c.Out.ImageRegions;
  regions.push_back(region);
  // A row of tiles, once complete, can continue the row before it.
  while (regions.size() >= 2 && ExtendRegion(regions[regions.size() - 2], regions.back()))
    regions.pop_back();
  return true;
}

int32_t CountBitmapColors(TBitmap *bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                          int32_t limit) {
  if (bitmap == nullptr || bitmap->PixelFormat() != pf24bit)
    return 0;
  return CountColors(
      [bitmap](int32_t row) { return static_cast<const uint8_t *>(bitmap->ScanLine(row)); },
      bitmap->Width(), bitmap->Height(), x, y, width, height, limit);
}

bool IsBlankBitmap(TBitmap *bitmap) {
  if (bitmap == nullptr || bitmap->Empty() || bitmap->PixelFormat() != pf24bit)
    return true;
  return CountBitmapColors(bitmap, 0, 0, bitmap->Width(), bitmap->Height(), 2) < 2;
}

void WriteBackgroundImage(bool cropPages, const RECT &cropRect, TEnumData &c) {
  TBitmap &page = *c.PageBitmap;
  int32_t pageW = page.Width();
  int32_t pageH = page.Height();
  if (cropPages) {
    pageW = cropRect.right - cropRect.left;
    pageH = cropRect.bottom - cropRect.top;
  }
  RECT content{};
  FindContentBounds(&page, content);
  std::unique_ptr<TBitmap> b = CopyOf(page, content.left, content.top, content.right - content.left,
                                      content.bottom - content.top);
  const TColor background = PixelColour(*b);
  const bool blank = IsBlankBitmap(b.get());
  // Everything outside the cut-out has the page's top-left colour. A page
  // that is not white keeps that colour as the page area's, where the
  // background picture leaves any of it uncovered, so that light text
  // printed on a dark page stays readable.
  const TColor pageColour = PixelColour(page);
  const RECT area = cropPages ? cropRect : RECT{0, 0, page.Width(), page.Height()};
  const bool covered = !blank && content.left <= area.left && content.top <= area.top &&
                       content.right >= area.right && content.bottom >= area.bottom;
  const bool coloured = pageColour != clWhite && !covered;
  const std::string pageNo = PageText(c);
  const std::string folder = c.DocFolder + c.FilesPrefix;
  if (c.Options.AddBorder) {
    const int32_t extra = cropPages ? 20 : 5;
    const int32_t w = pageW + extra;
    const int32_t h = pageH + extra;
    std::unique_ptr<TBitmap> border = BorderPicture(w, h, background);
    const std::string path =
        SaveImage(c.Options.ImageType, border.get(), folder + "border" + pageNo, c);
    c.Out.Lines.push_back(
        ImageDivLine("Border" + pageNo, c.FilesUrl, FileNameOf(path), w, h, "", "div"));
  }
  if (blank && !c.Options.AddBorder && !coloured)
    return;
  c.Out.PageStyles.emplace_back();
  c.Out.PageStyles.emplace_back(" /* Background Style */");
  if (c.Options.AddBorder)
    c.Out.PageStyles.push_back(" .Border" + pageNo + " {position:absolute;left:" +
                               std::to_string(c.OffsetX + c.CropRect.left - 1) +
                               "px;top:" + std::to_string(c.OffsetY + c.CropRect.top - 1) + "px}");
  if (coloured) {
    c.Out.PageStyles.push_back(AreaColourRule("stylePage" + pageNo, c.OffsetX + c.CropRect.left,
                                              c.OffsetY + c.CropRect.top, pageW, pageH,
                                              static_cast<uint32_t>(pageColour)));
    c.Out.Lines.push_back("<div class=stylePage" + pageNo + "></div>");
  }
  if (blank)
    return;
  c.Out.PageStyles.push_back(
      PositionRule("styleBackground" + pageNo, c.OffsetX + content.left, c.OffsetY + content.top));
  const int32_t w = b->Width();
  const int32_t h = b->Height();
  const std::string path =
      SaveImage(c.Options.ImageType, b.get(), folder + "background" + pageNo, c);
  c.Out.AltText = BackgroundAltText(c.Out.AltText, c.Out.AltChars);
  if (c.Out.AltText.empty())
    c.Out.AltChars.clear();
  c.Out.Lines.push_back(ImageDivLine("styleBackground" + pageNo, c.FilesUrl, FileNameOf(path), w, h,
                                     c.Out.AltText, "div", c.Out.AltChars));
}

void WriteImageDivs(TEnumData &c) {
  const std::string pageNo = PageText(c);
  const std::string folder = c.DocFolder + c.FilesPrefix;
  for (size_t i = c.Out.ImageRegions.size(); i-- > 0;) {
    const TImageRegion &r = c.Out.ImageRegions[i];
    std::unique_ptr<TBitmap> picture = CopyOf(*c.PageBitmap, r.Left, r.Top, r.Width, r.Height);
    const std::string id = pageNo + "_" + std::to_string(r.RecordIndex);
    const std::string path =
        SaveImage(c.Options.ImageType, picture.get(), folder + "image" + id, c);
    const std::string line =
        ImageDivLine("style" + pageNo + "p" + std::to_string(r.RecordIndex), c.FilesUrl,
                     FileNameOf(path), r.Width, r.Height, "", "DIV");
    const size_t at = std::min(static_cast<size_t>(std::max(r.LineIndex, 0)), c.Out.Lines.size());
    c.Out.Lines.insert(c.Out.Lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  }
}
