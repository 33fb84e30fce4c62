#include "platform/gdi/pixels/PixelAllocator.h"

#include <cstdint>
#include <mutex>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define QL_PIXELS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QL_PIXELS_ON_HEAP 1
#endif
#endif

namespace ql {
namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

bool Mapped(std::size_t bytes) {
#ifdef QL_PIXELS_ON_HEAP
  (void)bytes;
  return false;
#else
  return bytes >= (std::size_t(1) << 20); // smaller ones are not worth a mapping of their own
#endif
}

std::size_t Rounded(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

void *MapAligned(std::size_t size) {
  // Huge pages need 2 MB-aligned addresses: map one more and trim both ends.
  void *m =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED)
    throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start)
    munmap(m, aligned - start);
  if (const std::size_t tail = kHugePage - (aligned - start); tail > 0)
    munmap(reinterpret_cast<void *>(aligned + size), tail);
  void *p = reinterpret_cast<void *>(aligned);
  madvise(p, size, MADV_HUGEPAGE); // a hint: without it, ordinary pages
  return p;
}

// A few freed mappings kept for the next bitmaps: the pages of a job are
// mostly of one size, and memory already touched costs no faults.
class MappingCache {
public:
  void *Take(std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Entry &e : entries_)
      if (e.p && e.size == size) {
        void *p = e.p;
        e.p = nullptr;
        return p;
      }
    return nullptr;
  }
  // False when full: the caller unmaps.
  bool Keep(void *p, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Entry &e : entries_)
      if (!e.p) {
        e = Entry{p, size};
        return true;
      }
    return false;
  }

private:
  struct Entry {
    void *p = nullptr;
    std::size_t size = 0;
  };
  std::mutex mutex_;
  Entry entries_[4];
};

MappingCache &Cache() {
  static MappingCache cache;
  return cache;
}

} // namespace

void *AllocatePixels(std::size_t bytes) {
  if (!Mapped(bytes))
    return ::operator new(bytes);
  const std::size_t size = Rounded(bytes);
  if (void *p = Cache().Take(size))
    return p;
  return MapAligned(size);
}

void FreePixels(void *p, std::size_t bytes) {
  if (!p)
    return;
  if (!Mapped(bytes)) {
    ::operator delete(p);
    return;
  }
  const std::size_t size = Rounded(bytes);
  if (!Cache().Keep(p, size))
    munmap(p, size);
}

} // namespace ql
