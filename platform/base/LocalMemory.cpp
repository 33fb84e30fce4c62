// Fixed local blocks. The live addresses are kept so that freeing an
// address that is no block (or freeing one twice) fails instead of
// corrupting the heap.
#include "platform/base/WinError.h"
#include "platform/base/WinMemory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

struct LiveBlocks {
  std::mutex lock;
  std::unordered_set<void *> addresses;
};

LiveBlocks &Blocks() {
  static LiveBlocks blocks;
  return blocks;
}

constexpr SIZE_T LargestLocalBlock = 0x7FFFFFFF;

} // namespace

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  void *data = bytes > LargestLocalBlock ? nullptr : std::malloc(bytes ? bytes : 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & LMEM_ZEROINIT)
    std::memset(data, 0, bytes ? bytes : 1);
  std::lock_guard guard(Blocks().lock);
  Blocks().addresses.insert(data);
  return data;
}

HLOCAL LocalFree(HLOCAL block) {
  if (!block)
    return nullptr;
  {
    std::lock_guard guard(Blocks().lock);
    if (!Blocks().addresses.erase(block)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return block;
    }
  }
  std::free(block);
  return nullptr;
}
