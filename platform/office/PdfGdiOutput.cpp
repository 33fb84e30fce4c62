/*
 * Draws PDF pages onto a GDI device context as the output device of a PDF renderer. Each renderer
 * call for paths, clips, text, images, state saves or transparency groups becomes GDI calls.
 * Characters collect into runs of one font, colour, clip and direction. A run is drawn by one
 * ExtTextOutW, with per-character advances, only when it breaks or when other drawing, a clip
 * change or the page end calls FlushText. Fonts, brushes and pens are created once per key and
 * kept until destruction. The selected objects, text colour and fill mode are tracked to skip
 * repeated calls and reset after RestoreDC. Transparency is shown by mixing colours with white
 * paper.
 */
#include "platform/office/PdfGdiOutput.h"

#include "platform/base/ScopeExit.h"
#include "platform/base/WinNls.h"
#include "platform/gdi/Gdi.h"

#include <GfxFont.h>
#include <GfxState.h>
#include <Stream.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ql::office {

namespace {

// Past this many pixels a picture is left out: its bitmap alone would take
// gigabytes.
constexpr long long kMostPicturePixels = 64LL << 20;

// Non-finite values become 0 and the rest are clamped to ±1e9, so lround always gets a value that
// fits in LONG, even from degenerate matrices.
LONG Round(double v) {
  if (!std::isfinite(v))
    return 0;
  return LONG(std::lround(std::clamp(v, -1e9, 1e9)));
}

COLORREF ColorOf(const GfxRGB &rgb) {
  return RGB(colToByte(rgb.r), colToByte(rgb.g), colToByte(rgb.b));
}

// A colour of some opacity as it shows on white paper: GDI fills and pens
// have no transparency.
COLORREF OnPaper(const GfxRGB &rgb, double opacity) {
  // The negated test also treats NaN as opaque. Otherwise each channel is mixed with white: a
  // component of 0 at opacity 0.25 gives 0·0.25 + 255·0.75 = 191.25, stored as 191.
  if (!(opacity < 1))
    return ColorOf(rgb);
  const auto mix = [opacity](GfxColorComp c) {
    return BYTE(std::lround(colToByte(c) * opacity + 255 * (1 - opacity)));
  };
  return RGB(mix(rgb.r), mix(rgb.g), mix(rgb.b));
}

// Case-sensitive substring tests, used on PostScript names such as "Arial-BoldMT".
bool Contains(const std::string &name, std::initializer_list<const char *> words) {
  return std::any_of(words.begin(), words.end(),
                     [&name](const char *w) { return name.find(w) != std::string::npos; });
}

// A character of the text, as UTF-16; none for controls.
std::u16string CharactersOf(const Unicode *u, int uLen, CharCode code) {
  std::u16string out;
  auto put = [&out](unsigned c) {
    // Control characters, surrogate code points and values beyond Unicode are dropped; the rest
    // are appended as UTF-16.
    if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
      return;
    AppendUtf16(out, char32_t(c));
  };
  if (uLen > 0)
    for (int i = 0; i < uLen; ++i)
      put(u[i]);
  else if (code < 0x100)
    put(code);
  return out;
}

// A picture of BGRA rows from the top stretched opaque onto a rectangle, as
// 24-bit rows from the bottom, each a multiple of four bytes.
void StretchPicture(HDC dc, const RECT &to, int width, int height, const std::vector<BYTE> &bgra) {
  // DIB rows are padded to four bytes: a width of 5 needs 15 bytes, rounded up to 16.
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  std::vector<BYTE> rows(stride * height);
  for (int r = 0; r < height; ++r) {
    const BYTE *from = bgra.data() + size_t(r) * width * 4;
    // A positive biHeight makes the DIB bottom-up, so row r from the top is stored at row
    // height-1-r.
    BYTE *row = rows.data() + stride * (height - 1 - r);
    for (int c = 0; c < width; ++c)
      std::memcpy(row + c * 3, from + c * 4, 3);
  }
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  StretchDIBits(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, 0, 0, width, height,
                rows.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

// The same picture blended by its alpha, premultiplied as AlphaBlend takes it.
void BlendPicture(HDC dc, const RECT &to, int width, int height, const std::vector<BYTE> &bgra) {
  BITMAPINFO info{};
  // A negative height makes the section top-down and 32-bit rows need no padding, so the section's
  // bytes line up with bgra index for index.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC source = CreateCompatibleDC(nullptr);
  // Frees both objects on every return, including the early one. It runs after the bitmap has been
  // selected back out of the memory DC.
  const ScopeExit release([bitmap, source] {
    if (source)
      DeleteDC(source);
    if (bitmap)
      DeleteObject(bitmap);
  });
  if (!bitmap || !bits || !source)
    return;
  BYTE *pixels = static_cast<BYTE *>(bits);
  // Premultiplies by alpha with integer division: blue 200 at alpha 128 is stored as 25600/255 =
  // 100.
  for (size_t i = 0; i < bgra.size(); i += 4) {
    const unsigned a = bgra[i + 3];
    for (int k = 0; k < 3; ++k)
      pixels[i + k] = BYTE(bgra[i + k] * a / 255);
    pixels[i + 3] = BYTE(a);
  }
  HGDIOBJ old = SelectObject(source, bitmap);
  // A constant alpha of 255 leaves only the per-pixel alpha to blend.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, source, 0, 0, width,
             height, blend);
  SelectObject(source, old);
}

} // namespace

TPdfGdiOutput::TPdfGdiOutput(HDC dc, TPdfFaces &faces) : dc_(dc), faces_(faces) {}

TPdfGdiOutput::~TPdfGdiOutput() {
  // Stock objects are selected first so that no cached font, brush or pen is still selected in the
  // DC when it is deleted.
  SelectObject(dc_, GetStockObject(SYSTEM_FONT));
  SelectObject(dc_, GetStockObject(WHITE_BRUSH));
  SelectObject(dc_, GetStockObject(BLACK_PEN));
  for (auto &[key, font] : fonts_)
    DeleteObject(font);
  for (auto &[key, brush] : brushes_)
    DeleteObject(brush);
  for (auto &[key, pen] : pens_)
    DeleteObject(pen);
}

void TPdfGdiOutput::startPage(int, GfxState *, XRef *) {
  // Text is drawn without a background box and placed by the left end of its baseline, which is
  // how FlushText gives its origin. GM_ADVANCED is what lets DrawPicture call SetWorldTransform.
  SetBkMode(dc_, TRANSPARENT);
  SetTextAlign(dc_, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  SetGraphicsMode(dc_, GM_ADVANCED);
}

void TPdfGdiOutput::endPage() {
  // Text still waiting in a run is drawn before the page ends.
  FlushText();
}

void TPdfGdiOutput::saveState(GfxState *) {
  // SaveDC is called only while drawing, and withDc records whether a RestoreDC is owed. Saves and
  // restores therefore pair up even if Drawing() changes between them.
  if (Drawing())
    SaveDC(dc_);
  saved_.push_back({clip_, fillOpacity_, Drawing()});
}

void TPdfGdiOutput::updateFillOpacity(GfxState *state) {
  fillOpacity_ = state->getFillOpacity();
}

void TPdfGdiOutput::restoreState(GfxState *) {
  if (saved_.empty())
    return;
  const auto [clip, fillOpacity, withDc] = saved_.back();
  saved_.pop_back();
  fillOpacity_ = fillOpacity;
  // Returning to an earlier clip draws the pending run first, through ClipChanged.
  if (clip != clip_)
    ClipChanged();
  clip_ = clip;
  if (!withDc)
    return;
  // -1 restores the most recent SaveDC.
  RestoreDC(dc_, -1);
  // The restored state selects what was selected at its save.
  font_ = brush_ = pen_ = nullptr;
  // CLR_INVALID and 0 never equal a real colour or fill mode, so the next FlushText and
  // UseFillMode set them again.
  textColor_ = CLR_INVALID;
  fillMode_ = 0;
}

void TPdfGdiOutput::beginTransparencyGroup(GfxState *state, const double *, GfxColorSpace *,
                                           bool, bool, bool forSoftMask) {
  FlushText();
  // A group is painted with the opacity in force where it is drawn: the
  // state saved for it holds that, before its own drawing starts at full
  // opacity.
  const double painted = saved_.empty() ? fillOpacity_ : saved_.back().fillOpacity;
  // groups_ holds pairs of (is a soft mask, opacity), and masks_ counts the open soft-mask groups.
  // A soft mask's group adds opacity 1.
  groups_.emplace_back(forSoftMask, forSoftMask ? 1.0 : painted);
  masks_ += forSoftMask;
  fillOpacity_ = state->getFillOpacity();
}

void TPdfGdiOutput::endTransparencyGroup(GfxState *) {
  // An end without a matching begin is ignored.
  if (groups_.empty())
    return;
  FlushText();
  // The bool subtracts 1 only for a soft-mask group.
  masks_ -= groups_.back().first;
  groups_.pop_back();
}

double TPdfGdiOutput::Opacity(double own) const {
  // Multiplies through every open group: a fill at 0.5 inside a group painted at 0.5 gives 0.25.
  for (const auto &group : groups_)
    own *= group.second;
  return own;
}

void TPdfGdiOutput::ClipChanged() {
  // Text waiting for its record was drawn under the clip that is going.
  FlushText();
}

void TPdfGdiOutput::UseFillMode(int mode) {
  // SetPolyFillMode is called only on a change; fillMode_ 0 after a restore forces the next call.
  if (fillMode_ != mode)
    SetPolyFillMode(dc_, mode);
  fillMode_ = mode;
}

void TPdfGdiOutput::Select(HGDIOBJ object, HGDIOBJ &selected) {
  // Selection is tracked by handle, so selecting the cached object again costs no GDI call.
  if (selected == object)
    return;
  SelectObject(dc_, object);
  selected = object;
}

HFONT TPdfGdiOutput::Font(const TFontKey &key) {
  const auto known = fonts_.find(key);
  if (known != fonts_.end())
    return known->second;
  LOGFONTW lf{};
  // A negative height asks for the character (em) height rather than the cell height, which
  // matches the PDF font size.
  lf.lfHeight = -key.height;
  lf.lfWeight = key.weight;
  lf.lfItalic = key.italic;
  // Both are the baseline angle in tenths of a degree, so the glyphs turn with the baseline.
  lf.lfEscapement = lf.lfOrientation = key.escapement;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfPitchAndFamily = key.pitchAndFamily;
  // Cut to 31 UTF-16 units. The zero-initialised record supplies the terminator in the 32nd slot.
  const std::u16string face = Utf8ToWide(key.face).substr(0, 31);
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT font = CreateFontIndirectW(&lf);
  fonts_.emplace(key, font);
  return font;
}

HBRUSH TPdfGdiOutput::Brush(COLORREF color) {
  const auto known = brushes_.find(color);
  if (known != brushes_.end())
    return known->second;
  HBRUSH brush = CreateSolidBrush(color);
  brushes_.emplace(color, brush);
  return brush;
}

HPEN TPdfGdiOutput::Pen(GfxState *state, COLORREF color) {
  // Width in device units, at least 1 so that zero-width lines still show.
  const int width = int(std::max(LONG(1), Round(state->getTransformedLineWidth())));
  static const DWORD caps[] = {PS_ENDCAP_FLAT, PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE};
  static const DWORD joins[] = {PS_JOIN_MITER, PS_JOIN_ROUND, PS_JOIN_BEVEL};
  // PDF cap and join values 0 to 2 index the tables in the same order; values outside that range
  // are clamped.
  DWORD style = PS_GEOMETRIC | caps[std::clamp(state->getLineCap(), 0, 2)] |
                joins[std::clamp(state->getLineJoin(), 0, 2)];
  double start = 0;
  std::vector<DWORD> dashes;
  for (double d : state->getLineDash(&start))
    dashes.push_back(DWORD(std::max(LONG(1), Round(state->transformWidth(d)))));
  // At most 16 entries are kept.
  if (dashes.size() > 16)
    dashes.resize(16);
  // An odd count is doubled so that dashes and gaps alternate across two rounds: [3, 1, 2] becomes
  // [3, 1, 2, 3, 1, 2].
  if (dashes.size() % 2)
    dashes.insert(dashes.end(), dashes.begin(), dashes.end());
  style |= dashes.empty() ? PS_SOLID : PS_USERSTYLE;
  // The key includes the dash pattern, so pens that differ only in dashes are cached separately.
  TPenKey key{color, width, style, dashes};
  const auto known = pens_.find(key);
  if (known != pens_.end())
    return known->second;
  LOGBRUSH brush{BS_SOLID, color, 0};
  HPEN pen = ExtCreatePen(style, DWORD(width), &brush, DWORD(dashes.size()),
                          dashes.empty() ? nullptr : dashes.data());
  pens_.emplace(std::move(key), pen);
  return pen;
}

// The state's path as the DC's path, in page space.
void TPdfGdiOutput::EmitPath(GfxState *state) {
  const GfxPath *path = state->getPath();
  BeginPath(dc_);
  for (int s = 0; s < path->getNumSubpaths(); ++s) {
    const GfxSubpath *sub = path->getSubpath(s);
    const int n = sub->getNumPoints();
    // Subpaths without points are skipped.
    if (n < 1)
      continue;
    // Each point goes through the CTM into device space and is rounded.
    auto at = [&](int i) {
      double x, y;
      state->transform(sub->getX(i), sub->getY(i), &x, &y);
      return POINT{Round(x), Round(y)};
    };
    const POINT first = at(0);
    MoveToEx(dc_, first.x, first.y, nullptr);
    std::vector<POINT> lines, curves;
    // Runs of straight segments and runs of curve points are batched into single PolylineTo and
    // PolyBezierTo calls. The other batch is flushed whenever the kind changes, so segments keep
    // their order.
    auto flushLines = [&] {
      if (!lines.empty())
        PolylineTo(dc_, lines.data(), DWORD(lines.size()));
      lines.clear();
    };
    auto flushCurves = [&] {
      if (!curves.empty())
        PolyBezierTo(dc_, curves.data(), DWORD(curves.size()));
      curves.clear();
    };
    for (int i = 1; i < n;) {
      // A curve point starts a cubic of three points, two controls and an end. If fewer than three
      // points remain, the point is drawn as a line instead.
      if (sub->getCurve(i) && i + 2 < n) {
        flushLines();
        for (int k = 0; k < 3; ++k)
          curves.push_back(at(i + k));
        i += 3;
      } else {
        flushCurves();
        lines.push_back(at(i));
        ++i;
      }
    }
    flushLines();
    flushCurves();
    // Closing the figure makes GDI join the last segment to the start instead of leaving two line
    // ends.
    if (sub->isClosed())
      CloseFigure(dc_);
  }
  EndPath(dc_);
}

void TPdfGdiOutput::FillPathOf(GfxState *state, bool evenOdd) {
  // Pending text is drawn first, so earlier text keeps its place below this fill.
  FlushText();
  if (!Drawing() || state->getFillOpacity() <= 0)
    return;
  GfxRGB rgb;
  state->getFillRGB(&rgb);
  // The fill opacity is combined with the open groups' opacities, then mixed with white.
  Select(Brush(OnPaper(rgb, Opacity(state->getFillOpacity()))), brush_);
  // ALTERNATE gives the even-odd rule, WINDING the nonzero rule.
  UseFillMode(evenOdd ? ALTERNATE : WINDING);
  EmitPath(state);
  FillPath(dc_);
}

void TPdfGdiOutput::fill(GfxState *state) {
  FillPathOf(state, false);
}

void TPdfGdiOutput::eoFill(GfxState *state) {
  FillPathOf(state, true);
}

void TPdfGdiOutput::stroke(GfxState *state) {
  // As with fills, pending text is drawn first and fully transparent strokes are skipped.
  FlushText();
  if (!Drawing() || state->getStrokeOpacity() <= 0)
    return;
  GfxRGB rgb;
  state->getStrokeRGB(&rgb);
  Select(Pen(state, OnPaper(rgb, Opacity(state->getStrokeOpacity()))), pen_);
  EmitPath(state);
  StrokePath(dc_);
}

void TPdfGdiOutput::ClipToPath(GfxState *state, int fillMode) {
  if (!Drawing())
    return;
  ClipChanged();
  // Each clip gets a fresh number. Runs record the number they were drawn under, so a run never
  // spans a clip change.
  clip_ = ++nextClip_;
  UseFillMode(fillMode);
  EmitPath(state);
  // RGN_AND intersects with the current clip; RestoreDC undoes it at the matching restore.
  SelectClipPath(dc_, RGN_AND);
}

void TPdfGdiOutput::clip(GfxState *state) {
  ClipToPath(state, WINDING);
}

void TPdfGdiOutput::eoClip(GfxState *state) {
  ClipToPath(state, ALTERNATE);
}

void TPdfGdiOutput::clipToStrokePath(GfxState *state) {
  // The outline of the stroke: the path widened by the pen.
  if (!Drawing())
    return;
  ClipChanged();
  clip_ = ++nextClip_;
  GfxRGB rgb;
  state->getStrokeRGB(&rgb);
  // The pen is selected only for its width, caps, joins and dashes; its colour does not affect the
  // clip.
  Select(Pen(state, ColorOf(rgb)), pen_);
  EmitPath(state);
  // WidenPath turns the path into the outline the selected pen would draw, which is why the pen
  // must be selected before it.
  WidenPath(dc_);
  SelectClipPath(dc_, RGN_AND);
}

// The font of the state's text in page space: its face, its em, and the
// direction of its baseline. False for text that shows nothing.
bool TPdfGdiOutput::FontOf(GfxState *state, TFontKey &key, double &size, double &dirX,
                           double &dirY) {
  const std::shared_ptr<GfxFont> &font = state->getFont();
  if (!font)
    return false;
  double m11, m12, m21, m22;
  state->getFontTransMat(&m11, &m12, &m21, &m22);
  // The length of the font matrix's x axis; dividing by it gives the unit baseline direction.
  const double along = std::hypot(m11, m12);
  size = state->getTransformedFontSize();
  // Degenerate matrices and sizes under half a device unit are treated as showing nothing.
  if (along <= 0 || !std::isfinite(size) || size < 0.5)
    return false;
  dirX = m11 / along;
  dirY = m12 / along;
  // A font without a name is resolved as "Times New Roman", through the same face lookup.
  const std::string name = font->getName() ? *font->getName() : std::string("Times New Roman");
  const auto &face = faces_.Of(name);
  key.face = face.name;
  key.pitchAndFamily = face.pitchAndFamily;
  key.height = int(std::max(LONG(1), Round(size)));
  // Bold when the font says so, when its weight is at least W600, or when its name has a weight
  // word: "Arial-BoldMT" is bold.
  const bool bold = font->isBold() || font->getWeight() >= GfxFont::W600 ||
                    Contains(name, {"Bold", "Black", "Heavy", "Semibold", "SemiBold"});
  key.weight = bold ? FW_BOLD : FW_NORMAL;
  key.italic = font->isItalic() || Contains(name, {"Italic", "Oblique"});
  // Counter-clockwise on the page, which runs y downwards.
  key.escapement = int(Round(std::atan2(-dirY, dirX) * 1800.0 / M_PI));
  // Negative angles wrap into 0 to 3599: -900 becomes 2700.
  if (key.escapement < 0)
    key.escapement += 3600;
  return true;
}

void TPdfGdiOutput::drawChar(GfxState *state, double x, double y, double dx, double dy,
                             double originX, double originY, CharCode code, int nBytes,
                             const Unicode *u, int uLen) {
  // Render modes are taken modulo 4, so modes 4 to 7 draw like 0 to 3. Mode 3 draws nothing.
  const int render = state->getRender() & 3;
  if (render == 3 || !Drawing())
    return; // invisible text, or a mask's
  const std::u16string chars = CharactersOf(u, uLen, code);
  TTextRun style;
  if (chars.empty() || !FontOf(state, style.font, style.size, style.dirX, style.dirY))
    return;
  GfxRGB rgb;
  // Stroke-only text (mode 1) takes the stroke colour; the other visible modes take the fill
  // colour.
  if (render == 1)
    state->getStrokeRGB(&rgb);
  else
    state->getFillRGB(&rgb);
  style.color = ColorOf(rgb);
  style.clip = clip_;
  double px, py, ax, ay;
  state->transform(x - originX, y - originY, &px, &py);
  state->transformDelta(dx, dy, &ax, &ay);
  // The advance is projected onto the baseline direction.
  const double advance = ax * style.dirX + ay * style.dirY;
  if (hasRun_) {
    const bool same = run_.font == style.font && run_.color == style.color &&
                      run_.clip == style.clip && std::abs(run_.dirX - style.dirX) < 1e-3 &&
                      std::abs(run_.dirY - style.dirY) < 1e-3;
    // The character's offset from the run origin is split into distance along the baseline and
    // distance across it.
    const double ox = px - run_.originX, oy = py - run_.originY;
    const double along = ox * run_.dirX + oy * run_.dirY;
    const double across = -ox * run_.dirY + oy * run_.dirX;
    const double gap = along - run_.end;
    // The character joins the run only if its style matches, it lies within 2% of the size off the
    // baseline, and its gap from the run's end is between -0.3 and 1 em. At size 20, gaps from -6
    // to 20 join.
    if (same && std::abs(across) <= style.size * 0.02 && gap >= -style.size * 0.3 &&
        gap <= style.size) {
      // A gap of a word's space without a space character is one.
      const bool spaced = run_.text.back() == u' ' || chars.front() == u' ';
      // A gap over 0.2 em inserts a space covering it: at size 20, a gap of 5 gives a space and a
      // gap of 3 does not.
      if (gap > style.size * 0.2 && !spaced)
        AddCharacters(run_.end, gap, u" ");
      AddCharacters(along, advance, chars);
      return;
    }
    FlushText();
  }
  // A new run starts at this character; all along positions are measured from its origin.
  run_ = style;
  run_.originX = px;
  run_.originY = py;
  hasRun_ = true;
  AddCharacters(0, advance, chars);
}

void TPdfGdiOutput::AddCharacters(double along, double advance, const std::u16string &chars) {
  // The characters of one glyph (a ligature) share its advance.
  size_t units = 0;
  for (char16_t c : chars)
    units += c < 0xDC00 || c >= 0xE000;
  double at = along;
  for (char16_t c : chars) {
    run_.text += c;
    run_.along.push_back(at);
    // A lead surrogate does not move the position, so both halves of a pair share one place and
    // the pair advances once.
    if (c < 0xD800 || c >= 0xDC00)
      at += units ? advance / double(units) : 0;
  }
  // The run's end is where the next character's gap is measured from.
  run_.end = along + advance;
}

void TPdfGdiOutput::FlushText() {
  if (!hasRun_)
    return;
  hasRun_ = false;
  // Each dx is the difference of two rounded positions, so rounding errors do not add up.
  // Positions 0, 5.4 and 10.8 with the end at 16.2 give dx values 5, 6 and 5.
  std::vector<INT> dx(run_.text.size());
  for (size_t i = 0; i < run_.text.size(); ++i) {
    const double next = i + 1 < run_.text.size() ? run_.along[i + 1] : run_.end;
    // The last character's advance reaches the run's end.
    dx[i] = INT(Round(next) - Round(run_.along[i]));
  }
  Select(Font(run_.font), font_);
  if (textColor_ != run_.color)
    SetTextColor(dc_, run_.color);
  textColor_ = run_.color;
  ExtTextOutW(dc_, int(Round(run_.originX)), int(Round(run_.originY)), 0, nullptr,
              reinterpret_cast<LPCWSTR>(run_.text.data()), UINT(run_.text.size()), dx.data());
  // The text is emptied but the style is kept; hasRun_ false marks the run as empty.
  run_.text.clear();
  run_.along.clear();
}

// Image pixels as BGRA rows from the top: colour-key masked pixels get
// alpha 0.
bool TPdfGdiOutput::ReadImage(Stream *str, int width, int height, GfxImageColorMap *colorMap,
                              const int *maskColors, std::vector<BYTE> &bgra, bool &hasAlpha) {
  // Empty images and images over kMostPicturePixels are refused, and nothing is drawn for them.
  if (width <= 0 || height <= 0 || (long long)width * height > kMostPicturePixels)
    return false;
  const int comps = colorMap->getNumPixelComps();
  // ImageStream unpacks each component's samples of the given bit depth into one byte per
  // component.
  ImageStream image(str, width, comps, colorMap->getBits());
  image.reset();
  // Starts opaque white, so rows after an early end of data stay opaque white.
  bgra.assign(size_t(width) * height * 4, 255);
  std::vector<unsigned char> rgb(size_t(width) * 3);
  hasAlpha = false;
  for (int y = 0; y < height; ++y) {
    unsigned char *line = image.getLine();
    if (!line)
      break;
    // Whole-line conversion is used when the colour map offers it; otherwise each pixel is
    // converted on its own.
    if (colorMap->useRGBLine()) {
      colorMap->getRGBLine(line, rgb.data(), width);
    } else {
      for (int x = 0; x < width; ++x) {
        GfxRGB c;
        colorMap->getRGB(line + size_t(x) * comps, &c);
        rgb[x * 3] = colToByte(c.r);
        rgb[x * 3 + 1] = colToByte(c.g);
        rgb[x * 3 + 2] = colToByte(c.b);
      }
    }
    BYTE *row = bgra.data() + size_t(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      // RGB is written as B, G, R for the DIB.
      row[x * 4] = rgb[x * 3 + 2];
      row[x * 4 + 1] = rgb[x * 3 + 1];
      row[x * 4 + 2] = rgb[x * 3];
      if (!maskColors)
        continue;
      // A pixel is masked only when every raw component, before colour conversion, lies within its
      // [min, max] pair in maskColors.
      bool masked = true;
      for (int k = 0; k < comps && masked; ++k)
        masked = line[x * comps + k] >= maskColors[2 * k] &&
                 line[x * comps + k] <= maskColors[2 * k + 1];
      if (masked) {
        row[x * 4 + 3] = 0;
        hasAlpha = true;
      }
    }
  }
  image.close();
  return true;
}

void TPdfGdiOutput::DrawPicture(GfxState *state, int width, int height,
                                const std::vector<BYTE> &bgra, bool hasAlpha) {
  FlushText();
  if (!Drawing())
    return;
  // The image's pixel space onto the page: pixel (0, 0) is the unit
  // square's top left corner, (width, height) its bottom right.
  const double *m = state->getCTM();
  // Maps pixel (u, v) to unit-square point (u/width, 1 - v/height), then through the CTM. The
  // negated m[2], m[3] terms and the m[2]+m[4], m[3]+m[5] offset flip the rows, since image rows
  // run from the top while the unit square's y runs up.
  XFORM place{FLOAT(m[0] / width), FLOAT(m[1] / width), FLOAT(-m[2] / height),
              FLOAT(-m[3] / height), FLOAT(m[2] + m[4]), FLOAT(m[3] + m[5])};
  // An axis-aligned image on the page is placed by its rectangle, without a world transform. m =
  // (100, 0, 0, -50, 10, 200) gives x 10, y 150, w 100, h 50.
  const bool upright = m[1] == 0 && m[2] == 0 && m[0] > 0 && m[3] < 0;
  LONG x = 0, y = 0, w = width, h = height;
  if (upright) {
    x = Round(m[4]);
    y = Round(m[3] + m[5]);
    w = std::max(LONG(1), Round(m[4] + m[0]) - x);
    h = std::max(LONG(1), Round(m[5]) - y);
  } else {
    // Otherwise the world transform maps the pixel rectangle (0, 0, width, height) onto the page.
    SetWorldTransform(dc_, &place);
  }
  const RECT to{x, y, x + w, y + h};
  if (hasAlpha)
    BlendPicture(dc_, to, width, height, bgra);
  else
    StretchPicture(dc_, to, width, height, bgra);
  // The transform goes back to identity so later drawing is in page space again.
  if (!upright)
    ModifyWorldTransform(dc_, nullptr, MWT_IDENTITY);
}

void TPdfGdiOutput::drawImage(GfxState *state, Object *, Stream *str, int width, int height,
                              GfxImageColorMap *colorMap, bool, const int *maskColors, bool) {
  std::vector<BYTE> bgra;
  bool hasAlpha = false;
  // Nothing is drawn when the image cannot be read.
  if (ReadImage(str, width, height, colorMap, maskColors, bgra, hasAlpha))
    DrawPicture(state, width, height, bgra, hasAlpha);
}

namespace {

// A mask's samples as alpha, one byte each, rows from the top: a grey soft
// mask's value, or 255 where a 1-bit mask paints (its samples of 0, or of 1
// where its decoding is inverted).
bool ReadMask(Stream *str, int width, int height, GfxImageColorMap *grey, bool invert,
              std::vector<BYTE> &alpha) {
  if (width <= 0 || height <= 0 || (long long)width * height > kMostPicturePixels)
    return false;
  // One component, at the grey map's depth for a soft mask or 1 bit for a stencil.
  ImageStream image(str, width, 1, grey ? grey->getBits() : 1);
  image.reset();
  // Starts transparent, so rows after an early end of data paint nothing.
  alpha.assign(size_t(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    unsigned char *line = image.getLine();
    if (!line)
      break;
    for (int x = 0; x < width; ++x) {
      BYTE &a = alpha[size_t(y) * width + x];
      if (grey) {
        GfxGray g;
        grey->getGray(line + x, &g);
        a = colToByte(g);
      } else {
        // Without inversion a sample of 0 paints; with inversion a sample of 1 paints.
        a = (line[x] != 0) == invert ? 255 : 0;
      }
    }
  }
  image.close();
  return true;
}

// The picture at the finer of its own and its mask's resolution on each
// axis, each pixel's alpha the mask sample at its place: a mask finer than
// its picture (one colour under a shape) keeps its edges.
void ApplyMask(std::vector<BYTE> &bgra, int &width, int &height, const std::vector<BYTE> &alpha,
               int maskWidth, int maskHeight) {
  // A 1×1 colour image with a 200×100 mask becomes 200×100 pixels: one colour, each pixel with its
  // own mask alpha.
  int w = std::max(width, maskWidth), h = std::max(height, maskHeight);
  // If the finer size passes the limit, the picture keeps its own size and the mask is sampled
  // down to it.
  if ((long long)w * h > kMostPicturePixels) {
    w = width;
    h = height;
  }
  std::vector<BYTE> masked(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Nearest-sample indexes; the products are taken in long long so y·height cannot overflow
      // int.
      const size_t from =
          size_t((long long)y * height / h) * width + size_t((long long)x * width / w);
      const size_t at =
          size_t((long long)y * maskHeight / h) * maskWidth + size_t((long long)x * maskWidth / w);
      BYTE *to = masked.data() + (size_t(y) * w + x) * 4;
      std::memcpy(to, bgra.data() + from * 4, 3);
      to[3] = alpha[at];
    }
  // width and height are passed by reference, so the caller draws the resampled size.
  bgra.swap(masked);
  width = w;
  height = h;
}

} // namespace

void TPdfGdiOutput::drawImageMask(GfxState *state, Object *, Stream *str, int width, int height,
                                  bool invert, bool, bool) {
  // A stencil: the fill colour where the mask paints.
  std::vector<BYTE> alpha;
  if (!ReadMask(str, width, height, nullptr, invert, alpha))
    return;
  GfxRGB rgb;
  state->getFillRGB(&rgb);
  const COLORREF color = ColorOf(rgb);
  std::vector<BYTE> bgra(size_t(width) * height * 4);
  for (size_t i = 0; i < alpha.size(); ++i) {
    // A COLORREF holds red in its low byte, so shifting by 16 gives blue for the B slot.
    bgra[i * 4] = BYTE(color >> 16);
    bgra[i * 4 + 1] = BYTE(color >> 8);
    bgra[i * 4 + 2] = BYTE(color);
    bgra[i * 4 + 3] = alpha[i];
  }
  // Always blended, since the stencil's alpha is what shapes it.
  DrawPicture(state, width, height, bgra, true);
}

void TPdfGdiOutput::drawMaskedImage(GfxState *state, Object *, Stream *str, int width, int height,
                                    GfxImageColorMap *colorMap, bool, Stream *maskStr,
                                    int maskWidth, int maskHeight, bool maskInvert, bool) {
  std::vector<BYTE> bgra, alpha;
  bool hasAlpha = false;
  // No colour-key mask is applied to the image, because the separate mask decides the alpha.
  if (!ReadImage(str, width, height, colorMap, nullptr, bgra, hasAlpha) ||
      !ReadMask(maskStr, maskWidth, maskHeight, nullptr, maskInvert, alpha))
    return;
  ApplyMask(bgra, width, height, alpha, maskWidth, maskHeight);
  DrawPicture(state, width, height, bgra, true);
}

void TPdfGdiOutput::drawSoftMaskedImage(GfxState *state, Object *, Stream *str, int width,
                                        int height, GfxImageColorMap *colorMap, bool,
                                        Stream *maskStr, int maskWidth, int maskHeight,
                                        GfxImageColorMap *maskColorMap, bool) {
  std::vector<BYTE> bgra, alpha;
  bool hasAlpha = false;
  if (!ReadImage(str, width, height, colorMap, nullptr, bgra, hasAlpha) ||
      !ReadMask(maskStr, maskWidth, maskHeight, maskColorMap, false, alpha))
    return;
  // A fully opaque soft mask skips resampling and is drawn by StretchDIBits without blending.
  const bool opaque = std::all_of(alpha.begin(), alpha.end(), [](BYTE a) { return a == 255; });
  if (!opaque)
    ApplyMask(bgra, width, height, alpha, maskWidth, maskHeight);
  DrawPicture(state, width, height, bgra, !opaque);
}

} // namespace ql::office
