/*
 * Provides the shell's task allocator on top of the C heap, handed out by SHGetMalloc as one
 * static object.
 */
#include "platform/com/Guid.h"
#include "platform/shell/ShellObjects.h"

#include <cstdlib>
#include <malloc.h>

namespace {

// The shell's task allocator: one object for the process, never freed.
class TShellMalloc final : public IMalloc {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == IID_IMalloc ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Reference counts stay constant because the object is static and never deleted.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // A zero-byte request still gets one byte, so a null result means the allocation failed.
  void *STDMETHODCALLTYPE Alloc(SIZE_T cb) override { return std::malloc(cb ? cb : 1); }
  void *STDMETHODCALLTYPE Realloc(void *pv, SIZE_T cb) override {
    return std::realloc(pv, cb ? cb : 1);
  }
  void STDMETHODCALLTYPE Free(void *pv) override { std::free(pv); }
  SIZE_T STDMETHODCALLTYPE GetSize(void *pv) override {
    // Reports the heap's usable size, which can exceed the size asked for; a null pointer gives
    // -1.
    return pv ? SIZE_T(malloc_usable_size(pv)) : SIZE_T(-1);
  }
  // A non-null block gets -1, meaning the allocator cannot tell whether it made the block; null
  // gives 0.
  int STDMETHODCALLTYPE DidAlloc(void *pv) override { return pv ? -1 : 0; }
  void STDMETHODCALLTYPE HeapMinimize() override {}
};

} // namespace

HRESULT SHGetMalloc(IMalloc **ppMalloc) {
  static TShellMalloc allocator;
  if (!ppMalloc)
    return E_INVALIDARG;
  *ppMalloc = &allocator;
  return S_OK;
}
