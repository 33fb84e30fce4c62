// Storage for bitmap pixels. Page-sized buffers come straight from the
// system in transparent huge pages where it offers them: a fresh page
// bitmap then costs a few faults instead of one per 4 KB, which is most of
// the time a short conversion spends. Small buffers, and every buffer under
// AddressSanitizer (which must see them), use the ordinary heap.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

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

// The same storage for buffers whose every element is written right after
// they are sized: resize leaves new elements uninitialised instead of
// clearing memory that is overwritten at once.
template <class T> struct UninitializedPixelAllocator : PixelAllocator<T> {
  using value_type = T;
  UninitializedPixelAllocator() = default;
  template <class U> UninitializedPixelAllocator(const UninitializedPixelAllocator<U> &) {}
  template <class U> void construct(U *p) { ::new (static_cast<void *>(p)) U; }
  template <class U, class... Args> void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

} // namespace ql
