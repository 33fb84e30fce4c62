// Storage for bitmap pixels. Page-sized buffers come straight from the
// system in transparent huge pages where it offers them: a fresh page
// bitmap then costs a few faults instead of one per 4 KB, which is most of
// the time a short conversion spends. Small buffers, and every buffer under
// AddressSanitizer (which must see them), use the ordinary heap.
#pragma once

#include <cstddef>
#include <new>

namespace ql {

void *AllocatePixels(std::size_t bytes);
void FreePixels(void *p, std::size_t bytes);

template <class T> struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U> PixelAllocator(const PixelAllocator<U> &) {}
  T *allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T))
      throw std::bad_array_new_length();
    return static_cast<T *>(AllocatePixels(n * sizeof(T)));
  }
  void deallocate(T *p, std::size_t n) { FreePixels(p, n * sizeof(T)); }
  template <class U> bool operator==(const PixelAllocator<U> &) const { return true; }
};

} // namespace ql
