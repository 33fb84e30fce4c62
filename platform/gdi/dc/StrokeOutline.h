#pragma once
// The area a pen paints along figures, as closed outline figures in
// device space: what WidenPath turns a path into. The outlines are to be
// filled with the winding rule (overlaps at joins and crossings count
// once).
#include "platform/gdi/dc/ShapePainter.h"

#include <vector>

namespace ql {

// Outlines of figures stroked with pen on dc (width, end caps, joins, the
// DC's miter limit, geometric dash styles). False when the pen cannot be
// widened (cosmetic pens, pens of at most one device pixel made by
// CreatePen, null pens) or the figures are too large to outline.
bool StrokeOutline(const DeviceContext &dc, const std::vector<Figure> &figures, const GdiPen *pen,
                   std::vector<Figure> &out);

// Splits figures into the open pieces a dash pattern (device lengths,
// on/off alternating) leaves of them.
std::vector<Figure> DashFigures(const std::vector<Figure> &figures,
                                const std::vector<double> &pattern);

} // namespace ql
