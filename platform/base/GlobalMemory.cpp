#include "platform/base/KernelObject.h"
#include "platform/base/WinError.h"
#include "platform/base/WinMemory.h"

#include <cstdlib>
#include <cstring>

namespace {

class GlobalBlock : public ql::KernelObject {
public:
  GlobalBlock(void *bytes, SIZE_T length) : data(bytes), size(length) {}
  ~GlobalBlock() override { std::free(data); }
  GlobalBlock(const GlobalBlock &) = delete;
  GlobalBlock &operator=(const GlobalBlock &) = delete;
  // Memory blocks are freed with GlobalFree, not CloseHandle.
  bool ClosedByCloseHandle() const override { return false; }
  void *data;
  SIZE_T size;
  int locks = 0;
};

GlobalBlock *BlockOf(HGLOBAL handle) {
  GlobalBlock *block = ql::LookupHandleAs<GlobalBlock>(handle);
  if (!block)
    SetLastError(ERROR_INVALID_HANDLE);
  return block;
}

} // namespace

// The system is a 32-bit program: no block of its can exceed 2 GB, and a
// larger request fails here rather than reaching for that much memory.
constexpr SIZE_T LargestBlock = 0x7FFFFFFF;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  // A zero-sized block still has an address to lock.
  void *data = bytes > LargestBlock ? nullptr : std::malloc(bytes ? bytes : 1);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & GMEM_ZEROINIT)
    std::memset(data, 0, bytes ? bytes : 1);
  return ql::RegisterHandle(std::make_unique<GlobalBlock>(data, bytes));
}

LPVOID GlobalLock(HGLOBAL handle) {
  GlobalBlock *block = BlockOf(handle);
  if (!block)
    return nullptr;
  ++block->locks;
  return block->data;
}

BOOL GlobalUnlock(HGLOBAL handle) {
  GlobalBlock *block = BlockOf(handle);
  if (!block)
    return FALSE;
  if (block->locks > 0)
    --block->locks;
  SetLastError(ERROR_SUCCESS);
  return block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL handle) {
  GlobalBlock *block = BlockOf(handle);
  return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  if (!BlockOf(handle))
    return handle;
  ql::ReleaseHandle(handle);
  return nullptr;
}

namespace ql {
bool IsGlobalBlock(HANDLE handle) {
  return LookupHandleAs<GlobalBlock>(handle) != nullptr;
}
} // namespace ql
