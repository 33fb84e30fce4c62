/*
 * Checks a parsed enhanced metafile's records in order to tell whether its only drawing is carried
 * in EMF+ comments. Draws sorts record types into those that mark the page and the rest.
 * DrawsOnlyInEmfPlus walks the record offsets, stops at the first drawing record, and otherwise
 * reports whether any comment record carried the EMF+ identifier.
 */
#include "platform/gdi/emf/EmfPlus.h"

#include "platform/base/ByteView.h"
#include "platform/gdi/emf/EnhMetaFile.h"

namespace ql {
namespace {

// Records that put ink on the page; the rest set state or carry data.
bool Draws(DWORD type) {
  // Comments, state setters, object creation and path building such as BEGINPATH or MOVETOEX fall
  // to the default. Only the path records that fill or stroke count as drawing.
  switch (type) {
  case EMR_POLYBEZIER:
  case EMR_POLYGON:
  case EMR_POLYLINE:
  case EMR_POLYBEZIERTO:
  case EMR_POLYLINETO:
  case EMR_POLYPOLYLINE:
  case EMR_POLYPOLYGON:
  case EMR_SETPIXELV:
  case EMR_ANGLEARC:
  case EMR_ELLIPSE:
  case EMR_RECTANGLE:
  case EMR_ROUNDRECT:
  case EMR_ARC:
  case EMR_CHORD:
  case EMR_PIE:
  case EMR_EXTFLOODFILL:
  case EMR_LINETO:
  case EMR_ARCTO:
  case EMR_POLYDRAW:
  case EMR_FILLPATH:
  case EMR_STROKEANDFILLPATH:
  case EMR_STROKEPATH:
  case EMR_FILLRGN:
  case EMR_FRAMERGN:
  case EMR_INVERTRGN:
  case EMR_PAINTRGN:
  case EMR_BITBLT:
  case EMR_STRETCHBLT:
  case EMR_MASKBLT:
  case EMR_PLGBLT:
  case EMR_SETDIBITSTODEVICE:
  case EMR_STRETCHDIBITS:
  case EMR_EXTTEXTOUTA:
  case EMR_EXTTEXTOUTW:
  case EMR_POLYBEZIER16:
  case EMR_POLYGON16:
  case EMR_POLYLINE16:
  case EMR_POLYBEZIERTO16:
  case EMR_POLYLINETO16:
  case EMR_POLYPOLYLINE16:
  case EMR_POLYPOLYGON16:
  case EMR_POLYDRAW16:
  case EMR_POLYTEXTOUTA:
  case EMR_POLYTEXTOUTW:
  case EMR_SMALLTEXTOUT:
  case EMR_ALPHABLEND:
  case EMR_TRANSPARENTBLT:
  case EMR_GRADIENTFILL:
    return true;
  default:
    return false;
  }
}

} // namespace

bool DrawsOnlyInEmfPlus(HENHMETAFILE emf) {
  // A handle that EnhMetaFileOf cannot resolve gives no data and is reported as false.
  const EnhMetaFileData *data = EnhMetaFileOf(emf);
  if (!data)
    return false;
  const ByteView bytes(data->bytes.data(), data->bytes.size());
  bool emfPlus = false;
  // Each offset is where a record starts, and its first 32-bit word is the record type.
  for (DWORD at : data->offsets) {
    const DWORD type = bytes.U32(at);
    // One drawing record settles it, whatever follows, because EMF playback would already mark the
    // page.
    if (Draws(type))
      return false;
    // The size word at +4 must be at least 16 and the data-length word at +8 at least 4, so the
    // identifier read at +12 lies inside the record as its own sizes describe it.
    if (type == EMR_GDICOMMENT && bytes.U32(at + 4) >= 16 && bytes.U32(at + 8) >= 4 &&
        bytes.U32(at + 12) == kEmfPlusCommentId)
      emfPlus = true;
  }
  // False also when no comment carried EMF+, including a metafile with no records.
  return emfPlus;
}

} // namespace ql
