// Icons: made from a mask and a colour bitmap (both copied), queried,
// copied, destroyed and drawn. Drawing goes through the ordinary blits so
// that it works on any DC, metafile DCs included: the mask is ANDed onto
// the destination and the image XORed over it; a 32-bit image with alpha
// is blended instead.
#include "platform/base/WinError.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The copy takes the source's size, depth, colour table and masks. Each row copies the smaller of
// the two strides.
bool CopyPixels(GdiBitmap &to, const GdiBitmap &from) {
  if (!ql::AllocateBitmap(to, from.width, from.height, from.bitsPerPixel))
    return false;
  const size_t rowBytes = size_t(std::min(to.stride, from.stride));
  for (int y = 0; y < from.height; ++y)
    std::memcpy(to.row(y), from.row(y), rowBytes);
  to.colors = from.colors;
  to.redMask = from.redMask;
  to.greenMask = from.greenMask;
  to.blueMask = from.blueMask;
  return true;
}

// Icon masks are plain monochrome bitmaps (0 black, 1 white); a mask of
// another format is taken by its colours.
bool CopyMask(GdiBitmap &to, const GdiBitmap &from) {
  // A 1-bit mask with no colour table is copied as it is. Any other mask is converted to 1 bit
  // against a black and white table, and that table is then dropped.
  if (from.bitsPerPixel == 1 && from.colors.empty())
    return CopyPixels(to, from);
  const std::vector<RGBQUAD> blackWhite = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  if (!ql::ConvertBitmap(from, 1, blackWhite, to))
    return false;
  to.colors.clear();
  return true;
}

HBITMAP RegisterCopy(const GdiBitmap &from) {
  auto copy = std::make_unique<GdiBitmap>();
  if (!CopyPixels(*copy, from))
    return nullptr;
  return GdiRegister(std::move(copy));
}

bool CopyIconPixels(GdiIcon &to, const GdiIcon &from) {
  to.isIcon = from.isIcon;
  to.hotspot = from.hotspot;
  to.hasColor = from.hasColor;
  // The colour bitmap is copied only when the source has one, and the copy fails if either copy
  // fails.
  return CopyPixels(to.mask, from.mask) && (!from.hasColor || CopyPixels(to.color, from.color));
}

HICON RegisterIcon(std::unique_ptr<GdiIcon> icon) {
  return reinterpret_cast<HICON>(GdiRegister(std::move(icon)));
}

// Bitfields with a custom red mask do not count as alpha. Any single nonzero alpha byte makes the
// image blend instead of using the mask.
bool HasAlpha(const GdiBitmap &color) {
  if (color.bitsPerPixel != 32 || color.redMask != 0)
    return false;
  for (int y = 0; y < color.height; ++y) {
    const BYTE *row = color.row(y);
    for (int x = 0; x < color.width; ++x)
      if (row[x * 4 + 3] != 0)
        return true;
  }
  return false;
}

// The blend takes premultiplied pixels; icons keep straight alpha.
HBITMAP PremultipliedCopy(const GdiBitmap &color) {
  auto copy = std::make_unique<GdiBitmap>();
  if (!CopyPixels(*copy, color))
    return nullptr;
  for (int y = 0; y < copy->height; ++y) {
    BYTE *p = copy->row(y);
    for (int x = 0; x < copy->width; ++x, p += 4)
      for (int c = 0; c < 3; ++c)
        p[c] = BYTE((p[c] * p[3] + 127) / 255);
  }
  return GdiRegister(std::move(copy));
}

// Owns the temporary bitmaps and memory DC of one drawing.
class IconBlitter {
public:
  // The memory DC is compatible with the target so that the blits can read from it.
  explicit IconBlitter(HDC dc) : mem_(CreateCompatibleDC(dc)) {}
  // The first displaced object is selected back in before the DC is deleted, so no owned bitmap is
  // still selected when it is deleted.
  ~IconBlitter() {
    if (mem_ && old_)
      SelectObject(mem_, old_);
    if (mem_)
      DeleteDC(mem_);
    for (HBITMAP b : bitmaps_)
      DeleteObject(b);
  }
  IconBlitter(const IconBlitter &) = delete;
  IconBlitter &operator=(const IconBlitter &) = delete;

  // Selects a bitmap (taking ownership) into the memory DC.
  HDC Select(HBITMAP bitmap) {
    if (!mem_ || !bitmap)
      return nullptr;
    bitmaps_.push_back(bitmap);
    HGDIOBJ previous = SelectObject(mem_, bitmap);
    // Only the first displaced object is kept, which is the DC's original one; later selections
    // displace bitmaps this object already owns.
    if (!old_)
      old_ = previous;
    return mem_;
  }

private:
  HDC mem_;
  HGDIOBJ old_ = nullptr;
  std::vector<HBITMAP> bitmaps_;
};

BOOL DrawIconPixels(HDC dc, int x, int y, int w, int h, const GdiIcon &icon, UINT flags) {
  const int iw = icon.width(), ih = icon.height();
  // At least one of DI_MASK and DI_IMAGE is set, because DrawIconEx rejects flags without
  // DI_NORMAL bits.
  const bool mask = (flags & DI_MASK) != 0, image = (flags & DI_IMAGE) != 0;
  IconBlitter blitter(dc);
  // Monochrome sources draw 0 as the text colour and 1 as the background.
  const COLORREF oldText = SetTextColor(dc, 0x000000);
  const COLORREF oldBk = SetBkColor(dc, 0xFFFFFF);
  BOOL ok = TRUE;
  if (!icon.hasColor) {
    HDC src = blitter.Select(RegisterCopy(icon.mask));
    ok = src != nullptr;
    if (ok && mask)
      ok = StretchBlt(dc, x, y, w, h, src, 0, 0, iw, ih, SRCAND);
    if (ok && image)
      ok = StretchBlt(dc, x, y, w, h, src, 0, ih, iw, ih, mask ? SRCINVERT : SRCCOPY);
  } else if (mask && image && HasAlpha(icon.color)) {
    HDC src = blitter.Select(PremultipliedCopy(icon.color));
    ok = src && AlphaBlend(dc, x, y, w, h, src, 0, 0, iw, ih,
                           BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  } else {
    if (mask) {
      HDC src = blitter.Select(RegisterCopy(icon.mask));
      ok = src && StretchBlt(dc, x, y, w, h, src, 0, 0, iw, ih, SRCAND);
    }
    if (ok && image) {
      HDC src = blitter.Select(RegisterCopy(icon.color));
      ok = src && StretchBlt(dc, x, y, w, h, src, 0, 0, iw, ih, mask ? SRCINVERT : SRCCOPY);
    }
  }
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
  return ok;
}

} // namespace

namespace ql {
GdiIcon *IconOf(HICON icon) {
  return GdiLookupAs<GdiIcon>(reinterpret_cast<HGDIOBJ>(icon), QL_OBJ_ICON);
}
} // namespace ql

HICON CreateIconIndirect(const ICONINFO *info) {
  const GdiBitmap *mask = info ? GdiLookupAs<GdiBitmap>(info->hbmMask, OBJ_BITMAP) : nullptr;
  const GdiBitmap *color =
      info && info->hbmColor ? GdiLookupAs<GdiBitmap>(info->hbmColor, OBJ_BITMAP) : nullptr;
  // Without a colour bitmap the mask must hold both the AND and XOR halves, so it needs a height
  // of at least 2.
  if (!mask || (info->hbmColor && !color) || mask->width <= 0 || mask->height <= 0 ||
      (color && (color->width <= 0 || color->height <= 0)) || (!color && mask->height < 2)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto icon = std::make_unique<GdiIcon>();
  icon->isIcon = info->fIcon != FALSE;
  icon->hasColor = color != nullptr;
  if (!CopyMask(icon->mask, *mask) || (color && !CopyPixels(icon->color, *color))) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // An icon's hot spot is its centre; a cursor's is given.
  icon->hotspot = icon->isIcon ? POINT{icon->width() / 2, icon->height() / 2}
                               : POINT{LONG(info->xHotspot), LONG(info->yHotspot)};
  return RegisterIcon(std::move(icon));
}

BOOL GetIconInfo(HICON handle, ICONINFO *info) {
  const GdiIcon *icon = ql::IconOf(handle);
  if (!icon) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Both copies are new bitmaps that the caller owns. When one fails, the other is deleted so that
  // nothing leaks.
  HBITMAP mask = RegisterCopy(icon->mask);
  HBITMAP color = icon->hasColor ? RegisterCopy(icon->color) : nullptr;
  if (!mask || (icon->hasColor && !color)) {
    if (mask)
      DeleteObject(mask);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  info->fIcon = icon->isIcon ? TRUE : FALSE;
  info->xHotspot = DWORD(icon->hotspot.x);
  info->yHotspot = DWORD(icon->hotspot.y);
  info->hbmMask = mask;
  info->hbmColor = color;
  return TRUE;
}

HICON CopyIcon(HICON handle) {
  const GdiIcon *icon = ql::IconOf(handle);
  if (!icon) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return nullptr;
  }
  auto copy = std::make_unique<GdiIcon>();
  if (!CopyIconPixels(*copy, *icon)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return RegisterIcon(std::move(copy));
}

BOOL DestroyIcon(HICON handle) {
  if (!ql::IconOf(handle)) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  return GdiDelete(reinterpret_cast<HGDIOBJ>(handle));
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int width, int height, UINT step,
                HBRUSH flickerFreeBrush, UINT flags) {
  const GdiIcon *icon = ql::IconOf(handle);
  if (!icon) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  if ((flags & DI_NORMAL) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool systemSize = (flags & DI_DEFAULTSIZE) != 0;
  // A zero size takes the system icon size under DI_DEFAULTSIZE, and otherwise the icon's own
  // size.
  const int w = width ? width : systemSize ? ql::kSystemIconSize : icon->width();
  const int h = height ? height : systemSize ? ql::kSystemIconSize : icon->height();
  if (!flickerFreeBrush)
    return DrawIconPixels(dc, x, y, w, h, *icon, flags);
  // Drawn on a bitmap filled with the brush, then copied in one blit.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP buffer = mem ? CreateCompatibleBitmap(dc, std::abs(w), std::abs(h)) : nullptr;
  if (!buffer) {
    if (mem)
      DeleteDC(mem);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  HGDIOBJ old = SelectObject(mem, buffer);
  const RECT all{0, 0, std::abs(w), std::abs(h)};
  FillRect(mem, &all, flickerFreeBrush);
  // A negative size mirrors the drawing. The origin moves to the buffer's far edge so that the
  // mirrored image still fills the |w| x |h| buffer.
  BOOL ok = DrawIconPixels(mem, w < 0 ? -w : 0, h < 0 ? -h : 0, w, h, *icon, flags) &&
            BitBlt(dc, x, y, std::abs(w), std::abs(h), mem, 0, 0, SRCCOPY);
  // The buffer is selected out before the DC and bitmap are deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(buffer);
  return ok;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE | DI_COMPAT);
}
