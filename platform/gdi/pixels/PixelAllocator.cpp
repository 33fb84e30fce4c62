#include "platform/gdi/pixels/PixelAllocator.h"

#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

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
// Larger mappings are given back at once: a picture of that size is rare,
// and keeping it would hold its memory for the rest of the run.
constexpr std::size_t kKeepAtMost = std::size_t(64) << 20;

bool Mapped(std::size_t bytes) {
#ifdef QL_PIXELS_ON_HEAP
  (void)bytes;
  return false;
#else
  return bytes >= (std::size_t(1) << 20); // smaller ones are not worth a mapping of their own
#endif
}

// Whole pages only: a mapping rounded up to huge pages would make up to
// 2 MB resident that the bitmap never uses.
std::size_t Rounded(std::size_t bytes) {
  static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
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

// The mappings in use and a few freed ones kept for the next bitmaps: the
// bitmaps of a job are mostly of a few sizes (page, cut-outs, pictures), and
// memory already touched costs no faults. A request takes the smallest kept
// mapping that holds it, or grows a smaller one in place, so that a kept
// mapping is never resident beside a fresh one that replaces it.
class MappingCache {
public:
  void *Take(std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry *fit = nullptr, *smaller = nullptr;
    for (Entry &e : kept_) {
      if (!e.p)
        continue;
      if (e.size >= size && (!fit || e.size < fit->size))
        fit = &e;
      if (e.size < size && (!smaller || e.size > smaller->size))
        smaller = &e;
    }
    Entry taken{};
    if (fit) {
      taken = *fit;
      *fit = Entry{};
    } else if (smaller) {
      void *grown = mremap(smaller->p, smaller->size, size, MREMAP_MAYMOVE);
      if (grown == MAP_FAILED) {
        munmap(smaller->p, smaller->size);
      } else {
        madvise(grown, size, MADV_HUGEPAGE);
        taken = Entry{grown, size};
      }
      *smaller = Entry{};
    }
    if (!taken.p)
      taken = Entry{MapAligned(size), size};
    Remember(taken);
    return taken.p;
  }

  void Give(void *p) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry freed = Forget(p);
    if (!freed.p)
      return;
    if (freed.size > kKeepAtMost) {
      munmap(freed.p, freed.size);
      return;
    }
    for (Entry &e : kept_)
      if (!e.p) {
        e = freed;
        return;
      }
    // Full: the smallest of the kept ones and this one is let go.
    Entry *smallest = &kept_[0];
    for (Entry &e : kept_)
      if (e.size < smallest->size)
        smallest = &e;
    if (smallest->size < freed.size) {
      munmap(smallest->p, smallest->size);
      *smallest = freed;
      return;
    }
    munmap(freed.p, freed.size);
  }

private:
  struct Entry {
    void *p = nullptr;
    std::size_t size = 0;
  };

  void Remember(const Entry &e) {
    for (Entry &u : used_)
      if (!u.p) {
        u = e;
        return;
      }
    used_.push_back(e);
  }

  Entry Forget(void *p) {
    for (Entry &u : used_)
      if (u.p == p) {
        const Entry e = u;
        u = Entry{};
        return e;
      }
    return Entry{};
  }

  std::mutex mutex_;
  Entry kept_[4];
  std::vector<Entry> used_;
};

// Never destroyed: bitmaps of other static objects may be freed after it.
MappingCache &Cache() {
  static MappingCache *cache = new MappingCache;
  return *cache;
}

} // namespace

void *AllocatePixels(std::size_t bytes) {
  if (!Mapped(bytes))
    return ::operator new(bytes);
  return Cache().Take(Rounded(bytes));
}

void FreePixels(void *p, std::size_t bytes) {
  if (!p)
    return;
  if (!Mapped(bytes)) {
    ::operator delete(p);
    return;
  }
  Cache().Give(p);
}

} // namespace ql
