#pragma once
// Metafiles that draw in EMF+ records, which travel inside comment records
// and which this platform does not play: a dual metafile draws the same
// with its EMF records, but one that draws only in EMF+ plays as a blank
// page, which the tools report instead of printing or converting it.
#include "platform/gdi/WinGdiTypes.h"

namespace ql {

// The identifier at the front of a comment that carries EMF+ records.
inline constexpr DWORD kEmfPlusCommentId = 0x2B464D45; // "EMF+"

// Whether the metafile carries EMF+ records and no EMF record that draws
// (whatever its EMF+ header claims: producers mark pages dual that hold
// no EMF drawing at all). False for an invalid handle.
bool DrawsOnlyInEmfPlus(HENHMETAFILE emf);

// The reason such a page cannot be printed or rendered, for messages.
inline constexpr const char *kEmfPlusOnlyReason =
    "the metafile draws only in EMF+ records, which are not played here";

} // namespace ql
