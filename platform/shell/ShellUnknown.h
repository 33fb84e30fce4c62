#pragma once
// Reference counting for the shell's objects: each implements one
// interface and frees itself at the last Release.
#include "platform/com/Guid.h"

#include <atomic>

namespace ql {

template <typename Interface, const IID &InterfaceId> class TShellObject : public Interface {
public:
  TShellObject() = default;
  TShellObject(const TShellObject &) = delete;
  TShellObject &operator=(const TShellObject &) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == InterfaceId ? static_cast<Interface *>(this) : nullptr;
    if (!*ppv)
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0)
      delete this;
    return left;
  }

protected:
  virtual ~TShellObject() = default;

private:
  std::atomic<ULONG> refs_{1};
};

} // namespace ql
