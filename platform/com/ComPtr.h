#pragma once
// Holds one counted reference to an interface.
#include "platform/com/ComInterfaces.h"

#include <utility>

namespace ql {

template <typename T> class ComPtr {
public:
  ComPtr() = default;
  // Takes a new reference.
  explicit ComPtr(T *p) : p_(p) {
    if (p_)
      p_->AddRef();
  }
  ComPtr(const ComPtr &o) : ComPtr(o.p_) {}
  ComPtr(ComPtr &&o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr &operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() { reset(); }
  // Adopts a reference the caller already holds.
  static ComPtr Attach(T *p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  void reset() {
    if (p_)
      std::exchange(p_, nullptr)->Release();
  }
  T *get() const { return p_; }
  T *operator->() const { return p_; }
  T &operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Address for an [out] interface parameter.
  T **out() {
    reset();
    return &p_;
  }
  void **outVoid() { return reinterpret_cast<void **>(out()); }
  T *detach() { return std::exchange(p_, nullptr); }

private:
  T *p_ = nullptr;
};

} // namespace ql
