// Device context creation, capabilities, save stack, page mapping and
// world transform, and the conversions between logical and device points.
#include "platform/base/WinError.h"
#include "platform/gdi/emf/DcRecording.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/emf/EmfRecorder.h"
#include "platform/gdi/GdiDc.h"

#include <algorithm>

using ql::DcOf;
using ql::DeviceContext;

namespace {

// Reinterprets a signed value as a record word, keeping its two's-complement bits, so -1 is stored
// as 0xFFFFFFFF.
DWORD W(long v) {
  return DWORD(v);
}
// Copies the float's bit pattern into the record word instead of converting its value, so 1.0f is
// stored as its bits and not as the integer 1.
DWORD F(float v) {
  DWORD d;
  std::memcpy(&d, &v, 4);
  return d;
}

// The screen DC is built once, on the first call, as a memory DC relabelled Screen and registered.
// Every GetDC returns this same handle, and DeleteDC leaves it alive because of its kind.
HDC ScreenDc() {
  static HDC screen = [] {
    auto dc = ql::NewMemoryDc();
    dc->kind = ql::DcKind::Screen;
    return ql::RegisterDc(std::move(dc));
  }();
  return screen;
}

// Field order matches one to one: eM11 to eM22 fill the linear part and eDx and eDy fill the
// translation.
ql::Affine FromXform(const XFORM &x) {
  return ql::Affine{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
}
// Narrows each entry to float, so GetWorldTransform reports values at float precision.
XFORM ToXform(const ql::Affine &a) {
  return XFORM{float(a.m11), float(a.m12), float(a.m21), float(a.m22), float(a.dx), float(a.dy)};
}

// Records a page-mapping call made on a DC, or, while a metafile plays onto
// a recording DC, the whole mapping the call leaves. After the change.
void RecordPageMapping(DeviceContext &d, DWORD type, std::initializer_list<DWORD> words) {
  // In the played case the given type and words are not written, because the recorder captures the
  // resulting mapping instead. That is why every caller updates state and calls MappingChanged
  // first.
  if (ql::RecordsPlayedPageMapping(d))
    ql::RecordPlayedMapping(d);
  else
    ql::RecordWords(d, type, words);
}

// Same choice as RecordPageMapping, but keyed on the world transform. Callers invoke it only after
// state.world has been replaced.
void RecordWorld(DeviceContext &d, DWORD type, std::initializer_list<DWORD> words) {
  if (ql::RecordsPlayedWorld(d))
    ql::RecordPlayedMapping(d);
  else
    ql::RecordWords(d, type, words);
}

// NaN or infinite entries make both world-transform setters fail before the determinant test.
bool Finite(const XFORM &x) {
  return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) &&
         std::isfinite(x.eM22) && std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

} // namespace

// ---- creation -------------------------------------------------------------------

HDC CreateCompatibleDC(HDC reference) {
  // A fresh memory DC keeps its own defaults unless the reference is an Info DC. Only that kind
  // passes on its pixel and millimetre size; null, unknown or other kinds change nothing.
  auto dc = ql::NewMemoryDc();
  if (DeviceContext *ref = reference ? DcOf(reference) : nullptr) {
    if (ref->kind == ql::DcKind::Info) {
      dc->devicePixels = ref->devicePixels;
      dc->deviceMillimeters = ref->deviceMillimeters;
    }
  }
  return ql::RegisterDc(std::move(dc));
}

// An unknown handle fails. The shared screen DC reports success without being destroyed, so later
// GetDC calls still return a valid handle.
BOOL DeleteDC(HDC dc) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  if (d->kind == ql::DcKind::Screen)
    return TRUE;
  return ql::DestroyDc(dc) ? TRUE : FALSE;
}

HDC GetDC(HWND) {
  return ScreenDc();
}

int ReleaseDC(HWND, HDC dc) {
  // Only validates the handle; nothing is freed, matching GetDC's shared screen DC.
  return DcOf(dc) ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return 0;
  // Sizes come from the DC itself, so a compatible DC of an Info DC reports that device's
  // dimensions.
  const SIZE px = d->devicePixels, mm = d->deviceMillimeters;
  auto dpi = [](long pixels, long millimeters) {
    // Converts pixels per millimetre to dots per inch, with millimetres clamped to at least 1 to
    // avoid dividing by zero. For example, 2480 px over 210 mm gives 2480*25.4/210 ≈ 299.96, which
    // rounds to 300.
    return int(std::lround(pixels * 25.4 / std::max(1L, long(millimeters))));
  };
  // Memory and screen DCs report a fixed 96 logical dpi; other kinds derive it from their pixel
  // and millimetre sizes.
  bool screenLike = d->kind == ql::DcKind::Memory || d->kind == ql::DcKind::Screen;
  switch (index) {
  case TECHNOLOGY:
    return d->kind == ql::DcKind::Printer ? 2 /* DT_RASPRINTER */ : DT_RASDISPLAY;
  case HORZSIZE:
    return int(mm.cx);
  case VERTSIZE:
    return int(mm.cy);
  case HORZRES:
  // Physical size is reported equal to the resolution, and the physical offsets below are zero.
  case PHYSICALWIDTH:
    return int(px.cx);
  case VERTRES:
  case PHYSICALHEIGHT:
    return int(px.cy);
  case BITSPIXEL:
    return 32;
  case PLANES:
    return 1;
  case NUMCOLORS:
    return -1;
  case LOGPIXELSX:
    return screenLike ? 96 : dpi(px.cx, mm.cx);
  case LOGPIXELSY:
    return screenLike ? 96 : dpi(px.cy, mm.cy);
  case ASPECTX:
  case ASPECTY:
    return 36;
  case ASPECTXY:
    return 51;
  case RASTERCAPS:
    return 0x7E99; // everything but RC_PALETTE
  case SIZEPALETTE:
  case NUMRESERVED:
  case PHYSICALOFFSETX:
  case PHYSICALOFFSETY:
    return 0;
  case COLORRES:
    return 24;
  default:
    return 0;
  }
}

// ---- save stack ------------------------------------------------------------------

int SaveDC(HDC dc) {
  // Each saved state is a GDI object of its own on Windows, so the default
  // quota of 10,000 objects a process bounds the depth.
  constexpr size_t kMaxSavedStates = 10000;
  DeviceContext *d = DcOf(dc);
  // An unknown handle or a full stack returns 0. Otherwise the save is recorded, a copy of the
  // current state is pushed, and the copy's selections are acquired so they stay held while saved.
  // The new depth is returned, so the first save returns 1.
  if (!d || d->saved.size() >= kMaxSavedStates)
    return 0;
  ql::RecordWords(*d, EMR_SAVEDC, {});
  d->saved.push_back(d->state);
  d->AcquireSelections(d->saved.back());
  return int(d->saved.size());
}

BOOL RestoreDC(HDC dc, int level) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  const long depth = long(d->saved.size());
  // A positive level is a 1-based absolute depth: level 2 gives index 1. A negative level counts
  // back from the top: with depth 3, -1 gives index 2, the latest save.
  long target = level < 0 ? depth + level : long(level) - 1; // index of the state to restore
  // A played metafile restores only the states it saved itself.
  const long floor = d->playing() ? long(d->play.saveFloor) : 0;
  // Level 0 always fails, as does any index below the floor or past the top of the stack.
  if (level == 0 || target < floor || target >= depth)
    return FALSE;
  // Recorded as a relative count: at depth 3, restoring index 1 writes -2.
  ql::RecordWords(*d, EMR_RESTOREDC, {W(target - depth)});
  // The chosen entry is copied into the current state before the loop releases and pops it
  // together with every later entry. The stack is left with exactly target entries.
  d->ReplaceState(d->saved[size_t(target)]);
  while (long(d->saved.size()) > target) {
    d->ReleaseSelections(d->saved.back());
    d->saved.pop_back();
  }
  return TRUE;
}

// ---- page mapping -------------------------------------------------------------

int SetMapMode(HDC dc, int mode) {
  DeviceContext *d = DcOf(dc);
  // Modes outside MM_TEXT..MM_ANISOTROPIC fail with 0 and change nothing.
  if (!d || mode < MM_TEXT || mode > MM_ANISOTROPIC)
    return 0;
  int previous = d->state.mapMode;
  // Re-selecting the same fixed metric mode keeps the extents and only records the call. In the
  // played case it writes nothing, since the mapping is unchanged.
  if (mode == previous && mode != MM_TEXT && mode < MM_ISOTROPIC) {
    if (!ql::RecordsPlayedPageMapping(*d))
      ql::RecordWords(*d, EMR_SETMAPMODE, {DWORD(mode)});
    return previous;
  }
  d->state.mapMode = mode;
  // Every other mode resets the extents from the mode, with two exceptions. Entering
  // MM_ANISOTROPIC keeps the current extents. Going from anisotropic to isotropic keeps them but
  // evens them out through FixIsotropic.
  if (!(mode == MM_ANISOTROPIC || (mode == MM_ISOTROPIC && previous == MM_ANISOTROPIC)))
    d->ApplyMapModeExtents();
  else if (mode == MM_ISOTROPIC)
    d->FixIsotropic();
  d->MappingChanged();
  // Recorded last, after MappingChanged, as RecordPageMapping requires.
  RecordPageMapping(*d, EMR_SETMAPMODE, {DWORD(mode)});
  return previous;
}

int GetMapMode(HDC dc) {
  DeviceContext *d = DcOf(dc);
  return d ? d->state.mapMode : 0;
}

namespace {

// Extents can change only in these two modes; fixed modes ignore extent calls.
bool Scalable(const DeviceContext &d) {
  return d.state.mapMode == MM_ISOTROPIC || d.state.mapMode == MM_ANISOTROPIC;
}

// Shared by the window and viewport setters. The previous extent is reported before any check. In
// a fixed mode the call succeeds without changing anything, while a zero component fails.
BOOL SetExtent(HDC dc, int x, int y, SIZE *previous, bool window) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  SIZE &ext = window ? d->state.windowExt : d->state.viewportExt;
  if (previous)
    *previous = ext;
  if (!Scalable(*d))
    return TRUE;
  if (x == 0 || y == 0)
    return FALSE;
  ext = SIZE{x, y};
  // Every accepted extent goes through FixIsotropic, so in MM_ISOTROPIC the stored pair can differ
  // from what the caller passed.
  d->FixIsotropic();
  d->MappingChanged();
  RecordPageMapping(*d, window ? EMR_SETWINDOWEXTEX : EMR_SETVIEWPORTEXTEX, {W(x), W(y)});
  return TRUE;
}

// Origins change in every map mode and take any value; the previous origin is reported first.
BOOL SetOrigin(HDC dc, int x, int y, POINT *previous, bool window) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  POINT &org = window ? d->state.windowOrg : d->state.viewportOrg;
  if (previous)
    *previous = org;
  org = POINT{x, y};
  d->MappingChanged();
  RecordPageMapping(*d, window ? EMR_SETWINDOWORGEX : EMR_SETVIEWPORTORGEX, {W(x), W(y)});
  return TRUE;
}

BOOL ScaleExtent(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE *previous, bool window) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return FALSE;
  SIZE &ext = window ? d->state.windowExt : d->state.viewportExt;
  if (previous)
    *previous = ext;
  if (!Scalable(*d))
    return TRUE;
  if (xNum == 0 || xDenom == 0 || yNum == 0 || yDenom == 0)
    return FALSE;
  // Uses 64-bit intermediates with truncating division. Extent 1000 scaled by 3/2 gives 1500.
  // Extent 1 scaled by 1/2 gives 0, which is refused below, as is any result outside 32-bit range.
  long long nx = (long long)ext.cx * xNum / xDenom, ny = (long long)ext.cy * yNum / yDenom;
  if (nx == 0 || ny == 0 || nx > INT32_MAX || nx < INT32_MIN || ny > INT32_MAX || ny < INT32_MIN)
    return FALSE;
  ext = SIZE{LONG(nx), LONG(ny)};
  d->FixIsotropic();
  d->MappingChanged();
  RecordPageMapping(*d, window ? EMR_SCALEWINDOWEXTEX : EMR_SCALEVIEWPORTEXTEX,
                    {W(xNum), W(xDenom), W(yNum), W(yDenom)});
  return TRUE;
}

} // namespace

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE *previous) {
  return SetExtent(dc, x, y, previous, true);
}
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE *previous) {
  return SetExtent(dc, x, y, previous, false);
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT *previous) {
  return SetOrigin(dc, x, y, previous, true);
}
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT *previous) {
  return SetOrigin(dc, x, y, previous, false);
}
BOOL OffsetWindowOrgEx(HDC dc, int x, int y, POINT *previous) {
  DeviceContext *d = DcOf(dc);
  // Adds the delta to the current origin, so previous receives the origin as it was before the
  // offset.
  return d ? SetOrigin(dc, d->state.windowOrg.x + x, d->state.windowOrg.y + y, previous, true)
           : FALSE;
}
BOOL OffsetViewportOrgEx(HDC dc, int x, int y, POINT *previous) {
  DeviceContext *d = DcOf(dc);
  return d ? SetOrigin(dc, d->state.viewportOrg.x + x, d->state.viewportOrg.y + y, previous, false)
           : FALSE;
}
BOOL ScaleWindowExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE *previous) {
  return ScaleExtent(dc, xNum, xDenom, yNum, yDenom, previous, true);
}
BOOL ScaleViewportExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE *previous) {
  return ScaleExtent(dc, xNum, xDenom, yNum, yDenom, previous, false);
}

BOOL GetWindowExtEx(HDC dc, SIZE *size) {
  DeviceContext *d = DcOf(dc);
  // Unlike the setters, whose previous argument is optional, the getters fail on a null output
  // pointer.
  if (!d || !size)
    return FALSE;
  *size = d->state.windowExt;
  return TRUE;
}
BOOL GetViewportExtEx(HDC dc, SIZE *size) {
  DeviceContext *d = DcOf(dc);
  if (!d || !size)
    return FALSE;
  *size = d->state.viewportExt;
  return TRUE;
}
BOOL GetWindowOrgEx(HDC dc, POINT *point) {
  DeviceContext *d = DcOf(dc);
  if (!d || !point)
    return FALSE;
  *point = d->state.windowOrg;
  return TRUE;
}
BOOL GetViewportOrgEx(HDC dc, POINT *point) {
  DeviceContext *d = DcOf(dc);
  if (!d || !point)
    return FALSE;
  *point = d->state.viewportOrg;
  return TRUE;
}

// ---- world transform ---------------------------------------------------------

int SetGraphicsMode(HDC dc, int mode) {
  DeviceContext *d = DcOf(dc);
  // Only the two defined modes are accepted. The change is neither recorded nor passed to
  // MappingChanged.
  if (!d || (mode != GM_COMPATIBLE && mode != GM_ADVANCED))
    return 0;
  int previous = d->state.graphicsMode;
  d->state.graphicsMode = mode;
  return previous;
}

int GetGraphicsMode(HDC dc) {
  DeviceContext *d = DcOf(dc);
  return d ? d->state.graphicsMode : 0;
}

BOOL SetWorldTransform(HDC dc, const XFORM *xform) {
  DeviceContext *d = DcOf(dc);
  if (!d || !xform || !Finite(*xform))
    return FALSE;
  // The determinant is computed in double. A singular transform is refused, for example eM11=2,
  // eM22=3, eM12=6, eM21=1 gives 6-6=0.
  if (double(xform->eM11) * xform->eM22 - double(xform->eM12) * xform->eM21 == 0)
    return FALSE;
  d->state.world = FromXform(*xform);
  d->MappingChanged();
  RecordWorld(*d, EMR_SETWORLDTRANSFORM,
              {F(xform->eM11), F(xform->eM12), F(xform->eM21), F(xform->eM22), F(xform->eDx),
               F(xform->eDy)});
  return TRUE;
}

BOOL ModifyWorldTransform(HDC dc, const XFORM *xform, DWORD mode) {
  DeviceContext *d = DcOf(dc);
  // MWT_IDENTITY needs no xform; every other mode needs a finite one.
  if (!d || (mode != MWT_IDENTITY && (!xform || !Finite(*xform))))
    return FALSE;
  // For MWT_IDENTITY, next stays as a default-constructed Affine.
  ql::Affine next;
  switch (mode) {
  case MWT_IDENTITY:
    break;
  case MWT_LEFTMULTIPLY:
    // The two multiply modes differ only in argument order to Affine::Then. Left multiply passes
    // the caller's transform first; right multiply passes it second.
    next = ql::Affine::Then(FromXform(*xform), d->state.world);
    break;
  case MWT_RIGHTMULTIPLY:
    next = ql::Affine::Then(d->state.world, FromXform(*xform));
    break;
  case MWT_SET:
    next = FromXform(*xform);
    break;
  default:
    return FALSE;
  }
  // A product that collapses to a singular matrix is refused, and the world transform keeps its
  // old value.
  if (next.m11 * next.m22 - next.m12 * next.m21 == 0)
    return FALSE;
  d->state.world = next;
  d->MappingChanged();
  if (d->recorder) {
    // A null xform, which is possible only with MWT_IDENTITY, is recorded as the identity words,
    // with the mode as the seventh word.
    XFORM x = xform ? *xform : XFORM{1, 0, 0, 1, 0, 0};
    RecordWorld(*d, EMR_MODIFYWORLDTRANSFORM,
                {F(x.eM11), F(x.eM12), F(x.eM21), F(x.eM22), F(x.eDx), F(x.eDy), mode});
  }
  return TRUE;
}

BOOL GetWorldTransform(HDC dc, XFORM *xform) {
  DeviceContext *d = DcOf(dc);
  if (!d || !xform)
    return FALSE;
  // Outside playback, the stored world transform is reported unchanged.
  if (!d->playing()) {
    *xform = ToXform(d->state.world);
    return TRUE;
  }
  // While playing, report the scale a logical extent gets on the way to
  // the play rectangle: the fixed map modes' page scale and the base.
  ql::Affine page;
  // Only the fixed metric modes MM_LOMETRIC..MM_TWIPS add their page scale, and shear and
  // translation are dropped. Other modes leave page default-constructed.
  if (d->state.mapMode >= MM_LOMETRIC && d->state.mapMode <= MM_TWIPS) {
    ql::Affine v = d->PageMapping();
    page.m11 = v.m11;
    page.m22 = v.m22;
  }
  ql::Affine base = d->play.base;
  // Dropping the base offset keeps only its scale, so an extent and not a position is reported.
  base.dx = base.dy = 0;
  *xform = ToXform(ql::Affine::Then(ql::Affine::Then(d->state.world, page), base));
  return TRUE;
}

BOOL LPtoDP(HDC dc, POINT *points, int count) {
  DeviceContext *d = DcOf(dc);
  if (!d || count < 0 || (count && !points))
    return FALSE;
  // A negative count fails, while a count of 0 with null points succeeds. Each point goes through
  // the composite transform in double and is rounded by RoundPixel.
  const ql::Affine m = d->LogicalToDevice();
  for (int i = 0; i < count; ++i) {
    double x, y;
    m.Apply(points[i].x, points[i].y, x, y);
    points[i] = POINT{ql::RoundPixel(x), ql::RoundPixel(y)};
  }
  return TRUE;
}

BOOL DPtoLP(HDC dc, POINT *points, int count) {
  DeviceContext *d = DcOf(dc);
  if (!d || count < 0 || (count && !points))
    return FALSE;
  // A singular composite fails before any point is touched.
  const std::optional<ql::Affine> inv = d->LogicalToDevice().Inverse();
  if (!inv)
    return FALSE;
  for (int i = 0; i < count; ++i) {
    double x, y;
    inv->Apply(points[i].x, points[i].y, x, y);
    points[i] = POINT{ql::RoundPixel(x), ql::RoundPixel(y)};
  }
  return TRUE;
}

DWORD SetLayout(HDC dc, DWORD layout) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return GDI_ERROR;
  DWORD previous = d->state.layout;
  // Any value is accepted. It is recorded before it is stored, and the previous layout is
  // returned; an unknown handle returns GDI_ERROR.
  ql::RecordWords(*d, EMR_SETLAYOUT, {layout});
  d->state.layout = layout;
  return previous;
}

DWORD GetLayout(HDC dc) {
  DeviceContext *d = DcOf(dc);
  return d ? d->state.layout : GDI_ERROR;
}

DWORD SetMapperFlags(HDC dc, DWORD flags) {
  DeviceContext *d = DcOf(dc);
  if (!d)
    return GDI_ERROR;
  DWORD previous = d->state.mapperFlags;
  // Same pattern as SetLayout: any flags are accepted, recorded first, and the previous flags are
  // returned.
  ql::RecordWords(*d, EMR_SETMAPPERFLAGS, {flags});
  d->state.mapperFlags = flags;
  return previous;
}
