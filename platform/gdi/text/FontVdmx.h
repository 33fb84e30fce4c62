#pragma once
// The 'VDMX' table of a TrueType font: per size, the largest and smallest
// y extents of the hinted glyphs. Windows takes a font's ascent and
// descent from it when it has the size (often a pixel less than the
// scaled OS/2 values), and picks the size of a cell height from it.
#include "platform/base/WinTypes.h"

#include <cstddef>
#include <vector>

namespace ql {

struct VdmxEntry {
  int ppem;
  int yMax; // above the baseline
  int yMin; // below it (negative)
};

// The entries of the group that applies to square device pixels, by
// ppem; empty for a missing or malformed table (every offset and count
// is checked against size).
std::vector<VdmxEntry> ReadVdmx(const BYTE *table, size_t size);

// The entry for a ppem, or nullptr.
const VdmxEntry *VdmxForPpem(const std::vector<VdmxEntry> &entries, int ppem);
// The entry of the largest ppem whose extent (yMax - yMin) fits a cell
// height, or nullptr when the height is outside the table's sizes.
const VdmxEntry *VdmxForHeight(const std::vector<VdmxEntry> &entries, int height);

} // namespace ql
