// Recording a metafile played onto a metafile or printer DC: the mapping
// records that carry the play's transform into the recording.
#include "platform/gdi/emf/DcRecording.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/GdiDc.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ql {
namespace {

bool Upright(const Affine &a) {
  return a.m12 == 0 && a.m21 == 0 && a.m11 != 0 && a.m22 != 0;
}

DWORD FloatWord(double v) {
  float f = float(v);
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

// One axis of an anisotropic mapping: device = (logical - org) * view / ext
// + viewOrg, with integers that keep the scale to about one part in 10^7
// and put the fractional part of the offset where rounding loses least.
struct Axis {
  LONG org = 0, ext = 1, viewOrg = 0, view = 1;
};

Axis AxisFor(double scale, double offset) {
  Axis a;
  const double limit = double(1 << 26);
  double ext = limit;
  while (ext > 1 && std::fabs(scale) * ext > limit)
    ext /= 2;
  a.ext = LONG(ext);
  const double view = std::nearbyint(scale * ext);
  a.view = view == 0 ? (scale < 0 ? -1 : 1) : LONG(view);
  const double exact = double(a.view) / a.ext;
  // A window origin chosen among small values so that the viewport origin,
  // a whole device pixel, lands closest to the exact offset.
  double best = 2;
  for (LONG org = -64; org <= 64; ++org) {
    const double viewOrg = offset + org * exact;
    if (!(std::fabs(viewOrg) < 1e9))
      continue;
    const double error = std::fabs(viewOrg - std::nearbyint(viewOrg));
    if (error + 1e-9 < best) {
      best = error;
      a.org = org;
      a.viewOrg = LONG(std::nearbyint(viewOrg));
    }
  }
  if (best > 1)
    a.viewOrg = LONG(std::fmax(-1e9, std::fmin(1e9, offset)));
  return a;
}

} // namespace

bool RecordsPlayedPageMapping(const DeviceContext &dc) {
  return dc.recorder && dc.playing();
}

bool RecordsPlayedWorld(const DeviceContext &dc) {
  return RecordsPlayedPageMapping(dc) && !Upright(dc.play.base);
}

void RecordPlayedMapping(DeviceContext &dc) {
  if (!RecordsPlayedPageMapping(dc))
    return;
  const Affine page = Affine::Then(dc.PageMapping(), dc.play.base);
  if (!Upright(page)) {
    const Affine all = Affine::Then(dc.state.world, page);
    RecordWords(dc, EMR_SETMAPMODE, {DWORD(MM_TEXT)});
    RecordWords(dc, EMR_SETWORLDTRANSFORM,
                {FloatWord(all.m11), FloatWord(all.m12), FloatWord(all.m21), FloatWord(all.m22),
                 FloatWord(all.dx), FloatWord(all.dy)});
    return;
  }
  const Axis x = AxisFor(page.m11, page.dx), y = AxisFor(page.m22, page.dy);
  RecordWords(dc, EMR_SETMAPMODE, {DWORD(MM_ANISOTROPIC)});
  RecordWords(dc, EMR_SETWINDOWEXTEX, {DWORD(x.ext), DWORD(y.ext)});
  RecordWords(dc, EMR_SETVIEWPORTEXTEX, {DWORD(x.view), DWORD(y.view)});
  RecordWords(dc, EMR_SETWINDOWORGEX, {DWORD(x.org), DWORD(y.org)});
  RecordWords(dc, EMR_SETVIEWPORTORGEX, {DWORD(x.viewOrg), DWORD(y.viewOrg)});
}

} // namespace ql
