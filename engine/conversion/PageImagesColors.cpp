#include "engine/conversion/PageImagesColors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <vector>

namespace {

// 0 for a region without rows, 1 when every pixel has the colour of the
// first, 2 at the first other one: most regions asked about (blank pages,
// pictures drawn in one colour) need no colour table then.
int32_t UpToTwoColours(const TRowAccess &rows, int64_t left, int64_t top, int64_t right,
                       int64_t bottom) {
  const uint8_t *first = nullptr;
  for (int64_t row = top; row < bottom; ++row) {
    const uint8_t *line = rows(static_cast<int32_t>(row));
    if (line == nullptr)
      continue;
    if (first == nullptr)
      first = line + 3 * left;
    for (const uint8_t *px = line + 3 * left, *end = line + 3 * right; px < end; px += 3)
      if (px[0] != first[0] || px[1] != first[1] || px[2] != first[2])
        return 2;
  }
  return first != nullptr ? 1 : 0;
}

} // namespace

int32_t CountColors(const TRowAccess &rows, int32_t bitmapWidth, int32_t bitmapHeight, int32_t x,
                    int32_t y, int32_t width, int32_t height, int32_t limit) {
  if (width < 1 || height < 1)
    return 0;
  const int64_t left = std::max<int64_t>(x, 0);
  const int64_t top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + width, bitmapWidth);
  const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + height, bitmapHeight);
  if (left >= right || top >= bottom)
    return 0;
  if (const int32_t few = UpToTwoColours(rows, left, top, right, bottom); few < 2 || limit <= 2)
    return few;
  // One 256-bit set of blues per (red, green) pair that occurs.
  using BlueSet = std::array<uint64_t, 4>;
  std::vector<std::unique_ptr<BlueSet>> table(256 * 256);
  for (int64_t row = top; row < bottom; ++row) {
    const uint8_t *line = rows(static_cast<int32_t>(row));
    if (line == nullptr)
      continue;
    for (int64_t col = left; col < right; ++col) {
      const uint8_t *px = line + 3 * col;
      auto &set = table[static_cast<size_t>(px[2]) << 8 | px[1]];
      if (!set)
        set = std::make_unique<BlueSet>(BlueSet{});
      (*set)[px[0] >> 6] |= uint64_t{1} << (px[0] & 63);
    }
  }
  int64_t count = 0;
  for (const auto &set : table)
    if (set)
      for (uint64_t w : *set)
        count += std::popcount(w);
  return static_cast<int32_t>(count);
}
