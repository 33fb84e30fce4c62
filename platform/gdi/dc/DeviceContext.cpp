// Device contexts: handle registry, mapping chain, effective clip and
// reference-counted object selection.
#include "platform/gdi/dc/DeviceContext.h"

#include "platform/base/WinError.h"
#include "platform/gdi/emf/EmfRecorder.h"
#include "platform/gdi/GdiDc.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace ql {

namespace {

// Owns every DeviceContext, keyed by the integer value of its HDC; keys come from next, which only
// grows by 4 per registration, so a destroyed DC's handle is not handed out again while the
// counter lasts.
struct DcRegistry {
  std::unordered_map<std::uintptr_t, std::unique_ptr<DeviceContext>> dcs;
  std::uintptr_t next = 0x4000010;
};

// Allocated once and never freed, so the registry is still usable during static destruction.
DcRegistry &Dcs() {
  static DcRegistry *r = new DcRegistry;
  return *r;
}

// Counts one more DC selecting the object; a null, stale or foreign handle is skipped because
// GdiLookup finds nothing.
void Acquire(HGDIOBJ h) {
  if (GdiObject *o = GdiLookup(h))
    ++o->selectedCount;
}

// Undoes one Acquire; GdiRelease erases the object when this was its last selection and a
// DeleteObject on it is pending, except for stock objects.
void Release(HGDIOBJ h) {
  if (GdiObject *o = GdiLookup(h))
    GdiRelease(o);
}

} // namespace

DeviceContext::~DeviceContext() = default;

// Any other depth or a non-positive size gives nullptr; for example the 1x1 monochrome stock
// bitmap of a fresh memory DC is rejected here, so drawing on such a DC paints nothing.
GdiBitmap *DeviceContext::Surface() const {
  auto *b = GdiLookupAs<GdiBitmap>(state.bitmap, OBJ_BITMAP);
  if (!b || (b->bitsPerPixel != 24 && b->bitsPerPixel != 32) || b->width <= 0 || b->height <= 0)
    return nullptr;
  return b;
}

// Builds V as a per-axis scale viewportExt / windowExt (1 when a window extent is zero, always 1
// in MM_TEXT) plus an offset that sends windowOrg to viewportOrg; e.g. windowOrg.x 10,
// windowExt.cx 100, viewportExt.cx 200 give sx 2 and dx = viewportOrg.x - 20, so logical x 10
// lands on viewportOrg.x.
Affine DeviceContext::PageMapping() const {
  const DcState &s = state;
  Affine v;
  double sx = s.windowExt.cx ? double(s.viewportExt.cx) / s.windowExt.cx : 1.0;
  double sy = s.windowExt.cy ? double(s.viewportExt.cy) / s.windowExt.cy : 1.0;
  if (s.mapMode == MM_TEXT)
    sx = sy = 1.0;
  v.m11 = sx;
  v.m22 = sy;
  v.dx = s.viewportOrg.x - s.windowOrg.x * sx;
  v.dy = s.viewportOrg.y - s.windowOrg.y * sy;
  return v;
}

Affine DeviceContext::LogicalToPage() const {
  return Affine::Then(state.world, PageMapping());
}

// The result is cached until MappingChanged, so any change to window, viewport, map mode, world
// transform or play.base must be followed by that call, or the old mapping keeps being returned;
// while playing, the metafile base B is applied after W and V.
const Affine &DeviceContext::LogicalToDevice() const {
  if (!mappingValid_) {
    mapping_ = LogicalToPage();
    if (playing())
      mapping_ = Affine::Then(mapping_, play.base);
    mappingValid_ = true;
  }
  return mapping_;
}

// Cached until ClipChanged: with both regions set it is their intersection, otherwise whichever
// one exists; the pointer is to the cache member itself, whose contents are replaced on the next
// recomputation.
const std::vector<RECT> *DeviceContext::ClipRects() const {
  if (!HasClip())
    return nullptr;
  if (!clipValid_) {
    if (state.hasClip && state.hasMeta)
      clipRects_ = RectSet::Combine(state.clip, state.meta, RGN_AND).rects();
    else
      clipRects_ = state.hasClip ? state.clip.rects() : state.meta.rects();
    clipValid_ = true;
  }
  return &clipRects_;
}

// Without a drawable surface a memory DC shows no pixel at all, while other kinds have no surface
// bounds and only the clip and meta regions decide.
bool DeviceContext::DevicePixelVisible(LONG x, LONG y) const {
  if (GdiBitmap *b = Surface()) {
    if (x < 0 || y < 0 || x >= b->width || y >= b->height)
      return false;
  } else if (kind == DcKind::Memory) {
    return false;
  }
  if (state.hasClip && !state.clip.Contains(x, y))
    return false;
  if (state.hasMeta && !state.meta.Contains(x, y))
    return false;
  return true;
}

// Reselecting the current handle returns at once so its count is not touched; otherwise the new
// object is counted before the old one is released, and the returned previous handle may already
// be gone if its delete was pending.
HGDIOBJ DeviceContext::Select(HGDIOBJ &slot, HGDIOBJ object) {
  HGDIOBJ previous = slot;
  if (previous == object)
    return previous;
  Acquire(object);
  slot = object;
  Release(previous);
  return previous;
}

void DeviceContext::AcquireSelections(const DcState &s) {
  for (HGDIOBJ h : {s.pen, s.brush, s.font, s.palette, s.bitmap})
    Acquire(h);
}

void DeviceContext::ReleaseSelections(const DcState &s) {
  for (HGDIOBJ h : {s.pen, s.brush, s.font, s.palette, s.bitmap})
    Release(h);
}

// The new selections are acquired before the current ones are released, so an object selected in
// both states never drops to zero in between and is not erased by a pending delete; both caches
// are then invalidated because the new state carries its own mapping and regions.
void DeviceContext::ReplaceState(const DcState &next) {
  DcState copy = next;
  // Objects deleted since the state was saved fall back to the stock ones.
  auto alive = [](HGDIOBJ &h, HGDIOBJ fallback) {
    if (!GdiLookup(h))
      h = fallback;
  };
  alive(copy.pen, GetStockObject(BLACK_PEN));
  alive(copy.brush, GetStockObject(WHITE_BRUSH));
  alive(copy.font, GetStockObject(SYSTEM_FONT));
  alive(copy.palette, GetStockObject(DEFAULT_PALETTE));
  alive(copy.bitmap, StockBitmap());
  AcquireSelections(copy);
  ReleaseSelections(state);
  state = std::move(copy);
  MappingChanged();
  ClipChanged();
}

namespace {

// Window and viewport extents implied by a fixed map mode.
void FixedExtents(int mode, SIZE px, SIZE mm, SIZE &window, SIZE &viewport) {
  // Sizes come from metafile headers: scaled in double and kept in range.
  double scale = 1;
  // Scale is fixed units per millimetre, e.g. MM_LOMETRIC with 339 x 271 mm and 1280 x 1024 px
  // gives window (3390, 2710) and viewport (1280, -1024), the negative height making logical y
  // grow upward.
  switch (mode) {
  case MM_LOMETRIC:
    scale = 10;
    break;
  case MM_HIMETRIC:
    scale = 100;
    break;
  case MM_LOENGLISH:
    scale = 1000.0 / 254.0;
    break;
  case MM_HIENGLISH:
    scale = 10000.0 / 254.0;
    break;
  case MM_TWIPS:
    scale = 14400.0 / 254.0;
    break;
  default:
    break;
  }
  auto scaled = [scale](LONG v) {
    return LONG(std::lround(std::clamp(double(v) * scale, -2147483647.0, 2147483647.0)));
  };
  LONG wx = scaled(mm.cx), wy = scaled(mm.cy);
  // Extents are kept at least 1 so PageMapping never divides by zero.
  window = SIZE{std::max(LONG(1), wx), std::max(LONG(1), wy)};
  viewport = SIZE{std::max(LONG(1), LONG(px.cx)), -std::max(LONG(1), LONG(px.cy))};
}

} // namespace

// MM_TEXT resets both extents to 1:1, MM_ANISOTROPIC keeps whatever extents were set, MM_ISOTROPIC
// starts from the MM_LOMETRIC extents and then equalises the axes, and every other mode gets its
// fixed units.
void DeviceContext::ApplyMapModeExtents() {
  DcState &s = state;
  switch (s.mapMode) {
  case MM_TEXT:
    s.windowExt = SIZE{1, 1};
    s.viewportExt = SIZE{1, 1};
    break;
  case MM_ANISOTROPIC:
    break;
  case MM_ISOTROPIC:
    FixedExtents(MM_LOMETRIC, devicePixels, deviceMillimeters, s.windowExt, s.viewportExt);
    FixIsotropic();
    break;
  default:
    FixedExtents(s.mapMode, devicePixels, deviceMillimeters, s.windowExt, s.viewportExt);
    break;
  }
  MappingChanged();
}

// Shrinks one viewport axis so a logical unit is equally LONG on both
// axes of the device (in millimetres); signs are kept.
void DeviceContext::FixIsotropic() {
  // ux and uy are millimetres per logical unit on each axis, and the larger one is brought down to
  // the smaller; e.g. 4 px/mm on both axes, window (100, 100), viewport (400, 200) give ux 1 and
  // uy 0.5, so viewport.cx becomes 100 * 0.5 * 4 = 200.
  DcState &s = state;
  // A zero window extent would divide by zero below, so such extents are left as they are.
  if (s.mapMode != MM_ISOTROPIC || !s.windowExt.cx || !s.windowExt.cy)
    return;
  double pxPerMmX = double(std::max(LONG(1), LONG(devicePixels.cx))) /
                    std::max(LONG(1), LONG(deviceMillimeters.cx));
  double pxPerMmY = double(std::max(LONG(1), LONG(devicePixels.cy))) /
                    std::max(LONG(1), LONG(deviceMillimeters.cy));
  double ux = std::fabs(double(s.viewportExt.cx) / s.windowExt.cx) / pxPerMmX;
  double uy = std::fabs(double(s.viewportExt.cy) / s.windowExt.cy) / pxPerMmY;
  if (ux == uy)
    return;
  if (ux < uy) {
    LONG v =
        std::max(LONG(1), (LONG)std::lround(std::fabs(double(s.windowExt.cy)) * ux * pxPerMmY));
    s.viewportExt.cy = s.viewportExt.cy < 0 ? -v : v;
  } else {
    LONG v =
        std::max(LONG(1), (LONG)std::lround(std::fabs(double(s.windowExt.cx)) * uy * pxPerMmX));
    s.viewportExt.cx = s.viewportExt.cx < 0 ? -v : v;
  }
  MappingChanged();
}

// A handle not in the registry sets ERROR_INVALID_HANDLE before returning nullptr.
DeviceContext *DcOf(HDC dc) {
  auto &r = Dcs();
  auto it = r.dcs.find(reinterpret_cast<std::uintptr_t>(dc));
  if (it == r.dcs.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

HDC RegisterDc(std::unique_ptr<DeviceContext> dc) {
  auto &r = Dcs();
  std::uintptr_t key = r.next;
  r.next += 4;
  r.dcs[key] = std::move(dc);
  return reinterpret_cast<HDC>(key);
}

// The DC is taken out of the registry first, so its handle is already invalid while its selections
// are released; the object itself is freed when dc leaves scope.
bool DestroyDc(HDC handle) {
  auto &r = Dcs();
  auto it = r.dcs.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == r.dcs.end())
    return false;
  std::unique_ptr<DeviceContext> dc = std::move(it->second);
  r.dcs.erase(it);
  dc->ReleaseSelections(dc->state);
  return true;
}

// The pointers stay valid only until the corresponding DC is destroyed.
std::vector<DeviceContext *> AllDcs() {
  std::vector<DeviceContext *> out;
  for (auto &kv : Dcs().dcs)
    out.push_back(kv.second.get());
  return out;
}

// The five stock selections are counted here so that later Select and ReplaceState calls stay
// balanced against them.
std::unique_ptr<DeviceContext> NewMemoryDc() {
  auto dc = std::make_unique<DeviceContext>();
  dc->kind = DcKind::Memory;
  DcState &s = dc->state;
  s.pen = GetStockObject(BLACK_PEN);
  s.brush = GetStockObject(WHITE_BRUSH);
  s.font = GetStockObject(SYSTEM_FONT);
  s.palette = GetStockObject(DEFAULT_PALETTE);
  s.bitmap = StockBitmap();
  dc->AcquireSelections(s);
  return dc;
}

// Unlike DcOf, an unknown handle gives nullptr without setting the last error.
EmfRecorder *RecorderOf(HDC handle) {
  auto &r = Dcs();
  auto it = r.dcs.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == r.dcs.end() ? nullptr : it->second->recorder.get();
}

GdiPen *SelectedPen(const DeviceContext &dc) {
  return static_cast<GdiPen *>(GdiLookup(dc.state.pen));
}
GdiBrush *SelectedBrush(const DeviceContext &dc) {
  return GdiLookupAs<GdiBrush>(dc.state.brush, OBJ_BRUSH);
}
GdiFont *SelectedFont(const DeviceContext &dc) {
  return GdiLookupAs<GdiFont>(dc.state.font, OBJ_FONT);
}
GdiPalette *SelectedPalette(const DeviceContext &dc) {
  return GdiLookupAs<GdiPalette>(dc.state.palette, OBJ_PAL);
}

// Starts as a memory DC so the default objects are selected and counted, then is marked Info;
// sizes below 1 are raised to 1.
HDC CreateDeviceDc(SIZE pixels, SIZE millimeters) {
  auto dc = NewMemoryDc();
  dc->kind = DcKind::Info;
  dc->devicePixels = SIZE{std::max(LONG(1), LONG(pixels.cx)), std::max(LONG(1), LONG(pixels.cy))};
  dc->deviceMillimeters =
      SIZE{std::max(LONG(1), LONG(millimeters.cx)), std::max(LONG(1), LONG(millimeters.cy))};
  return RegisterDc(std::move(dc));
}

} // namespace ql
