// Reading the 'VDMX' table with every field checked against its size.
#include "platform/gdi/text/FontVdmx.h"

#include <algorithm>

namespace ql {
namespace {

unsigned U16(const BYTE *p) {
  // Big-endian, as all OpenType fields are.
  return unsigned(p[0]) << 8 | p[1];
}

int S16(const BYTE *p) {
  return int(static_cast<short>(U16(p)));
}

} // namespace

// The header is version, numRecs and numRatios, followed by 4-byte ratio records and 2-byte group
// offsets. With 2 ratios the offsets start at 14, so size must be at least 18.
std::vector<VdmxEntry> ReadVdmx(const BYTE *table, size_t size) {
  std::vector<VdmxEntry> out;
  if (!table || size < 6)
    return out;
  const unsigned ratios = U16(table + 4);
  const size_t ratioAt = 6, offsetAt = ratioAt + 4 * size_t(ratios);
  if (offsetAt + 2 * size_t(ratios) > size)
    return out;
  // The first ratio range holding 1:1 (or the catch-all 0:0-0) applies.
  for (unsigned i = 0; i < ratios; ++i) {
    const BYTE *r = table + ratioAt + 4 * size_t(i);
    const unsigned x = r[1], yStart = r[2], yEnd = r[3];
    const bool any = x == 0 && yStart == 0 && yEnd == 0;
    // Square pixels are a ratio whose y range contains its x value.
    if (!any && !(yStart <= x && x <= yEnd))
      continue;
    const size_t group = U16(table + offsetAt + 2 * size_t(i));
    // A group has a 4-byte header and 6-byte records (ppem, yMax, yMin), at an offset from the
    // table's start.
    if (group + 4 > size)
      return out;
    const unsigned recs = U16(table + group);
    if (group + 4 + 6 * size_t(recs) > size)
      return out;
    for (unsigned k = 0; k < recs; ++k) {
      const BYTE *e = table + group + 4 + 6 * size_t(k);
      const int yMax = S16(e + 2), yMin = S16(e + 4);
      // Records with yMax below yMin are dropped.
      if (yMax >= yMin)
        out.push_back(VdmxEntry{int(U16(e)), yMax, yMin});
    }
    // Sorted so VdmxForPpem can binary-search.
    std::sort(out.begin(), out.end(),
              [](const VdmxEntry &a, const VdmxEntry &b) { return a.ppem < b.ppem; });
    // Only the first applicable ratio is read, even if its group is empty.
    return out;
  }
  return out;
}

const VdmxEntry *VdmxForPpem(const std::vector<VdmxEntry> &entries, int ppem) {
  auto it = std::lower_bound(entries.begin(), entries.end(), ppem,
                             [](const VdmxEntry &e, int p) { return e.ppem < p; });
  // Only an exact ppem matches.
  return it != entries.end() && it->ppem == ppem ? &*it : nullptr;
}

const VdmxEntry *VdmxForHeight(const std::vector<VdmxEntry> &entries, int height) {
  // For example, with extents 12 at ppem 10 and 15 at ppem 12: height 14 gives ppem 10, while 11
  // and 16 give nullptr.
  if (entries.empty() || height < entries.front().yMax - entries.front().yMin ||
      height > entries.back().yMax - entries.back().yMin)
    return nullptr;
  const VdmxEntry *best = nullptr;
  // The scan keeps the last fitting entry in ppem order, since extents need not grow with ppem.
  for (const VdmxEntry &e : entries)
    if (e.yMax - e.yMin <= height)
      best = &e;
  return best;
}

} // namespace ql
