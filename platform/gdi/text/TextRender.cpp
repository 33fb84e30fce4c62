#include "platform/gdi/text/TextRender.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ql {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Device pixel of a coordinate, kept within +-2^30 (as the DC keeps its
// coordinates) so that positions from damaged records cannot overflow.
int PixelOf(double v) {
  constexpr double kLimit = 1073741824.0;
  if (!(v > -kLimit))
    return -int(kLimit);
  if (!(v < kLimit))
    return int(kLimit);
  return int(std::floor(v + 0.5));
}

// Clip test for device pixels: inside the bitmap, every clip rectangle of
// the DC (when it has a clip) and the optional ETO_CLIPPED rectangle.
class PixelClip {
public:
  PixelClip(const TextSurface &surface, const RECT *extra) : surface_(surface), extra_(extra) {}
  bool Inside(int x, int y) const {
    const GdiBitmap &b = *surface_.bitmap;
    if (x < 0 || y < 0 || x >= b.width || y >= b.height)
      return false;
    if (extra_ &&
        (x < extra_->left || x >= extra_->right || y < extra_->top || y >= extra_->bottom))
      return false;
    if (!surface_.clip)
      return true;
    for (const RECT &r : *surface_.clip)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
        return true;
    return false;
  }

  // True when every pixel of the rectangle passes (no per-pixel test needed).
  bool Contains(int left, int top, int right, int bottom) const {
    const GdiBitmap &b = *surface_.bitmap;
    if (left < 0 || top < 0 || right > b.width || bottom > b.height)
      return false;
    if (extra_ && (left < extra_->left || right > extra_->right || top < extra_->top ||
                   bottom > extra_->bottom))
      return false;
    if (!surface_.clip)
      return true;
    for (const RECT &r : *surface_.clip)
      if (left >= r.left && right <= r.right && top >= r.top && bottom <= r.bottom)
        return true;
    return false;
  }

private:
  const TextSurface &surface_;
  const RECT *extra_;
};

void PutPixel(GdiBitmap &b, int x, int y, COLORREF color) {
  BYTE *row = b.row(y);
  int bytes = b.bitsPerPixel / 8;
  BYTE *p = row + size_t(x) * size_t(bytes);
  p[0] = GetBValue(color);
  p[1] = GetGValue(color);
  p[2] = GetRValue(color);
}

bool Drawable(const TextSurface &surface) {
  const GdiBitmap *b = surface.bitmap;
  return b && (b->bitsPerPixel == 24 || b->bitsPerPixel == 32) && b->width > 0 && b->height > 0 &&
         b->bits.size() >= size_t(b->stride) * size_t(b->height);
}

// Whether the pixel centre (px, py) lies on the inside of edge i of q.
bool InsideEdge(const double q[4][2], int i, double area, double px, double py) {
  const double *a = q[i], *c = q[(i + 1) % 4];
  double cross = (c[0] - a[0]) * (py - a[1]) - (c[1] - a[1]) * (px - a[0]);
  // Left and top edges are inside, right and bottom edges outside.
  return area > 0 ? cross > 0 || (cross == 0 && (c[1] < a[1] || (c[1] == a[1] && c[0] > a[0])))
                  : cross < 0 || (cross == 0 && (c[1] > a[1] || (c[1] == a[1] && c[0] < a[0])));
}

bool InsideQuad(const double q[4][2], double area, double px, double py) {
  for (int i = 0; i < 4; ++i)
    if (!InsideEdge(q, i, area, px, py))
      return false;
  return true;
}

// A quad whose edges all run along the axes (an upright rectangle, the
// usual opaque text box): a horizontal edge's test does not depend on x nor
// a vertical edge's on y, so each row and each column is tested once with
// the same arithmetic and the inside pixels are filled row by row. False
// for any other quad.
bool FillUprightQuad(const TextSurface &surface, const double q[4][2], double area,
                     COLORREF color, const PixelClip &clip, int x0, int y0, int x1, int y1) {
  bool horizontal[4];
  for (int i = 0; i < 4; ++i) {
    const double *a = q[i], *c = q[(i + 1) % 4];
    horizontal[i] = a[1] == c[1];
    if (!horizontal[i] && a[0] != c[0])
      return false;
  }
  if (x0 >= x1 || y0 >= y1)
    return true;
  // Any point on the other axis gives the same answer; the quad's own
  // corner keeps the unused term finite.
  auto rowInside = [&](double py) {
    for (int i = 0; i < 4; ++i)
      if (horizontal[i] && !InsideEdge(q, i, area, q[i][0], py))
        return false;
    return true;
  };
  auto columnInside = [&](double px) {
    for (int i = 0; i < 4; ++i)
      if (!horizontal[i] && !InsideEdge(q, i, area, px, q[i][1]))
        return false;
    return true;
  };
  std::vector<int> columns;
  for (int x = x0; x < x1; ++x)
    if (columnInside(x + 0.5))
      columns.push_back(x);
  if (columns.empty())
    return true;
  GdiBitmap &b = *surface.bitmap;
  for (int y = y0; y < y1; ++y) {
    if (!rowInside(y + 0.5))
      continue;
    if (clip.Contains(columns.front(), y, columns.back() + 1, y + 1) &&
        columns.back() - columns.front() + 1 == int(columns.size())) {
      for (int x : columns)
        PutPixel(b, x, y, color);
      continue;
    }
    for (int x : columns)
      if (clip.Inside(x, y))
        PutPixel(b, x, y, color);
  }
  return true;
}

// Fills the convex quadrilateral q (device points, in order) by pixel centres.
void FillQuad(const TextSurface &surface, const double q[4][2], COLORREF color, const RECT *extra) {
  if (!Drawable(surface))
    return;
  double minX = q[0][0], maxX = q[0][0], minY = q[0][1], maxY = q[0][1];
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, q[i][0]);
    maxX = std::max(maxX, q[i][0]);
    minY = std::min(minY, q[i][1]);
    maxY = std::max(maxY, q[i][1]);
  }
  if (!std::isfinite(minX + maxX + minY + maxY))
    return;
  const GdiBitmap &b = *surface.bitmap;
  // Both ends are kept within the surface before they become integers.
  const double w = double(b.width) + 1, h = double(b.height) + 1;
  int x0 = std::max(0, int(std::ceil(std::clamp(minX, -1.0, w) - 0.5)));
  int x1 = std::min(b.width, int(std::ceil(std::clamp(maxX, -1.0, w) - 0.5)));
  int y0 = std::max(0, int(std::ceil(std::clamp(minY, -1.0, h) - 0.5)));
  int y1 = std::min(b.height, int(std::ceil(std::clamp(maxY, -1.0, h) - 0.5)));
  // Orientation of the quad decides which side of each edge is inside.
  double area = 0;
  for (int i = 0; i < 4; ++i) {
    const double *a = q[i], *c = q[(i + 1) % 4];
    area += a[0] * c[1] - c[0] * a[1];
  }
  if (area == 0)
    return;
  PixelClip clip(surface, extra);
  if (FillUprightQuad(surface, q, area, color, clip, x0, y0, x1, y1))
    return;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (InsideQuad(q, area, x + 0.5, y + 0.5) && clip.Inside(x, y))
        PutPixel(*surface.bitmap, x, y, color);
}

void Blit(const TextSurface &surface, const GlyphBitmap &g, int originX, int originY,
          COLORREF color, const PixelClip &clip) {
  int left = originX + g.left, top = originY - g.top;
  if (g.empty())
    return;
  if (clip.Contains(left, top, left + g.width, top + g.rows)) {
    GdiBitmap &b = *surface.bitmap;
    const int bytes = b.bitsPerPixel / 8;
    const BYTE blue = GetBValue(color), green = GetGValue(color), red = GetRValue(color);
    for (int y = 0; y < g.rows; ++y) {
      BYTE *row = b.row(top + y) + size_t(left) * size_t(bytes);
      const BYTE *bits = g.bits.data() + size_t(y) * size_t(g.pitch);
      for (int x = 0; x < g.width; ++x)
        if ((bits[x >> 3] >> (7 - (x & 7))) & 1) {
          BYTE *p = row + size_t(x) * size_t(bytes);
          p[0] = blue;
          p[1] = green;
          p[2] = red;
        }
    }
    return;
  }
  // Only the part of the glyph over the surface can show.
  const GdiBitmap &b = *surface.bitmap;
  const int x0 = std::max(0, -left), y0 = std::max(0, -top);
  const int x1 = int(std::min<long>(g.width, long(b.width) - left));
  const int y1 = int(std::min<long>(g.rows, long(b.height) - top));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (g.Pixel(x, y) && clip.Inside(left + x, top + y))
        PutPixel(*surface.bitmap, left + x, top + y, color);
}

} // namespace

double TextTransform::ScaleX() const {
  return std::hypot(m11, m12);
}
double TextTransform::ScaleY() const {
  return std::hypot(m21, m22);
}

std::vector<int> DeviceAdvances(RealizedFont &font, const char32_t *chars, size_t count,
                                const TextState &state, double sx) {
  std::vector<int> advances(count);
  int extra = int(std::lround(state.charExtra * sx));
  char32_t breakChar = font.symbol() ? char32_t(0xF020) : U' ';
  long breaks = state.breakCount > 0 ? state.breakCount : 0;
  double breakTotal = breaks ? state.breakExtra * sx : 0;
  long seenBreaks = 0;
  for (size_t i = 0; i < count; ++i) {
    int a = font.CharAdvance(chars[i]) + extra;
    if (breaks && chars[i] == breakChar && seenBreaks < breaks) {
      // Spread the justification so that the breaks together get exactly it.
      a += int(std::lround(breakTotal * double(seenBreaks + 1) / double(breaks)) -
               std::lround(breakTotal * double(seenBreaks) / double(breaks)));
      ++seenBreaks;
    }
    advances[i] = a;
  }
  return advances;
}

TextRender::TextRender(RealizedFont &font, const TextTransform &transform, const TextState &state,
                       const char32_t *chars, size_t count, UINT options, const INT *dx)
    : font_(font), transform_(transform), state_(state), options_(options) {
  sx_ = transform.ScaleX();
  sy_ = transform.ScaleY();
  if (!(sx_ > 0))
    sx_ = 1;
  if (!(sy_ > 0))
    sy_ = 1;
  double angle = state.escapement / 10.0 * kPi / 180.0;
  double c = std::cos(angle), s = std::sin(angle);
  if (transform.graphicsMode == GM_ADVANCED) {
    // text space -> logical (rotate, flip y down, back to logical units) -> device
    double a00 = c / sx_, a01 = -s / sy_, a10 = -s / sx_, a11 = -c / sy_;
    t_[0] = transform.m11 * a00 + transform.m21 * a10;
    t_[1] = transform.m11 * a01 + transform.m21 * a11;
    t_[2] = transform.m12 * a00 + transform.m22 * a10;
    t_[3] = transform.m12 * a01 + transform.m22 * a11;
  } else {
    // Compatible mode keeps glyphs upright on the device whatever the axes do.
    t_[0] = c;
    t_[1] = -s;
    t_[2] = -s;
    t_[3] = -c;
  }

  const bool glyphIds = (options & ETO_GLYPH_INDEX) != 0;
  const bool pdy = (options & ETO_PDY) != 0;
  std::vector<int> fontAdvances;
  if (!dx) {
    if (glyphIds) {
      fontAdvances.resize(count);
      int extra = int(std::lround(state.charExtra * sx_));
      for (size_t i = 0; i < count; ++i)
        fontAdvances[i] = font.GlyphAdvance(font.OwnGlyph(chars[i])) + extra;
    } else {
      fontAdvances = DeviceAdvances(font, chars, count, state, sx_);
    }
  }
  double u = 0, v = 0;
  placed_.reserve(count);
  logicalDx_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    unsigned glyph = glyphIds ? font.OwnGlyph(unsigned(chars[i])) : font.GlyphOf(chars[i]);
    placed_.push_back({glyph, u, v});
    if (dx) {
      double ax = pdy ? dx[2 * i] : dx[i];
      double ay = pdy ? dx[2 * i + 1] : 0;
      u += ax * sx_;
      // A vertical step goes towards the top of the glyphs. In logical units
      // that is against y, except where compatible mode keeps the glyphs
      // upright under a mapping whose y axis points up.
      v += ay * sy_;
      logicalDx_.push_back(ax);
      advanceY_ += transform.graphicsMode != GM_ADVANCED && transform.m22 < 0 ? ay : -ay;
    } else {
      u += fontAdvances[i];
      logicalDx_.push_back(fontAdvances[i] / sx_);
    }
  }
  widthU_ = u;
  endV_ = v;
  advanceX_ = u / sx_;
}

std::vector<INT> TextRender::LogicalDx() const {
  std::vector<INT> out;
  out.reserve(logicalDx_.size());
  double sum = 0;
  long previous = 0;
  for (double d : logicalDx_) {
    sum += d;
    long now = std::lround(sum);
    out.push_back(INT(now - previous));
    previous = now;
  }
  return out;
}

double TextRender::AlignShiftU() const {
  switch (state_.align & TA_CENTER) {
  case TA_RIGHT:
    return -widthU_;
  case TA_CENTER:
    return -std::trunc(widthU_ / 2);
  default:
    return 0;
  }
}

double TextRender::AlignShiftV() const {
  switch (state_.align & TA_BASELINE) {
  case TA_BASELINE:
    return 0;
  case TA_BOTTOM:
    return font_.descent();
  default:
    return -font_.ascent();
  }
}

void TextRender::TextToDevice(double x, double y, double u, double v, double &outX,
                              double &outY) const {
  double rx, ry;
  transform_.Apply(x, y, rx, ry);
  u += AlignShiftU();
  v += AlignShiftV();
  outX = rx + t_[0] * u + t_[1] * v;
  outY = ry + t_[2] * u + t_[3] * v;
}

void TextRender::FillTextBox(const TextSurface &surface, double x, double y, double u0, double v0,
                             double u1, double v1, COLORREF color, const RECT *clip) const {
  double q[4][2];
  TextToDevice(x, y, u0, v0, q[0][0], q[0][1]);
  TextToDevice(x, y, u1, v0, q[1][0], q[1][1]);
  TextToDevice(x, y, u1, v1, q[2][0], q[2][1]);
  TextToDevice(x, y, u0, v1, q[3][0], q[3][1]);
  FillQuad(surface, q, color, clip);
}

RECT TextRender::DeviceBounds(double x, double y) const {
  double px[4], py[4];
  TextToDevice(x, y, 0, -font_.descent(), px[0], py[0]);
  TextToDevice(x, y, widthU_, -font_.descent(), px[1], py[1]);
  TextToDevice(x, y, widthU_, font_.ascent(), px[2], py[2]);
  TextToDevice(x, y, 0, font_.ascent(), px[3], py[3]);
  double minX = *std::min_element(px, px + 4), maxX = *std::max_element(px, px + 4);
  double minY = *std::min_element(py, py + 4), maxY = *std::max_element(py, py + 4);
  return RECT{PixelOf(minX), PixelOf(minY), PixelOf(maxX) - 1, PixelOf(maxY) - 1};
}

void TextRender::Draw(const TextSurface &surface, double x, double y, const RECT *rect) const {
  if (!Drawable(surface))
    return;
  RECT deviceRect{};
  bool haveRect = rect && (options_ & (ETO_OPAQUE | ETO_CLIPPED));
  if (haveRect) {
    double ax, ay, bx, by;
    transform_.Apply(rect->left, rect->top, ax, ay);
    transform_.Apply(rect->right, rect->bottom, bx, by);
    deviceRect = {PixelOf(std::min(ax, bx)), PixelOf(std::min(ay, by)), PixelOf(std::max(ax, bx)),
                  PixelOf(std::max(ay, by))};
    if (options_ & ETO_OPAQUE) {
      double q[4][2];
      transform_.Apply(rect->left, rect->top, q[0][0], q[0][1]);
      transform_.Apply(rect->right, rect->top, q[1][0], q[1][1]);
      transform_.Apply(rect->right, rect->bottom, q[2][0], q[2][1]);
      transform_.Apply(rect->left, rect->bottom, q[3][0], q[3][1]);
      FillQuad(surface, q, state_.bkColor, nullptr);
    }
  }
  const RECT *glyphClip = haveRect && (options_ & ETO_CLIPPED) ? &deviceRect : nullptr;
  if (state_.bkMode == OPAQUE && !(options_ & ETO_OPAQUE))
    FillTextBox(surface, x, y, 0, -font_.descent(), widthU_, font_.ascent(), state_.bkColor,
                glyphClip);

  PixelClip clip(surface, glyphClip);
  // Font space (y up) to device (y down) for the glyph pictures.
  double ft[4] = {t_[0], t_[1], -t_[2], -t_[3]};
  bool upright = std::fabs(ft[0] - 1) < 1e-9 && std::fabs(ft[1]) < 1e-9 &&
                 std::fabs(ft[2]) < 1e-9 && std::fabs(ft[3] - 1) < 1e-9;
  long matrix[4];
  for (int i = 0; i < 4; ++i)
    matrix[i] = std::lround(std::clamp(ft[i], -32767.0, 32767.0) * 65536.0);
  GlyphBitmap turned;
  for (const Placed &p : placed_) {
    double gx, gy;
    TextToDevice(x, y, p.u, p.v, gx, gy);
    if (!std::isfinite(gx) || !std::isfinite(gy) || std::fabs(gx) > 1e8 || std::fabs(gy) > 1e8)
      continue;
    const int ox = PixelOf(gx), oy = PixelOf(gy);
    const RECT visible{-ox, -oy, surface.bitmap->width - ox, surface.bitmap->height - oy};
    if (upright) {
      Blit(surface, font_.Glyph(p.glyph, &visible), ox, oy, state_.textColor, clip);
    } else if (font_.RenderGlyph(p.glyph, matrix, turned, &visible)) {
      Blit(surface, turned, ox, oy, state_.textColor, clip);
    }
  }
  const LOGFONTW &lf = font_.logFont();
  if (lf.lfUnderline) {
    double top = -font_.underlinePosition();
    FillTextBox(surface, x, y, 0, top - font_.underlineThickness(), widthU_, top, state_.textColor,
                glyphClip);
  }
  if (lf.lfStrikeOut) {
    double top = font_.strikeoutPosition();
    FillTextBox(surface, x, y, 0, top - font_.strikeoutThickness(), widthU_, top, state_.textColor,
                glyphClip);
  }
}

} // namespace ql
