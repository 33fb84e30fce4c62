#pragma once
// Runs a cleanup when the scope ends, however it ends: for the one-off
// restores and releases that have no handle class of their own.
#include <utility>

namespace ql {

template <class F> class ScopeExit {
public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ScopeExit(const ScopeExit &) = delete;
  ScopeExit &operator=(const ScopeExit &) = delete;
  ~ScopeExit() {
    if (armed_)
      f_();
  }
  // Keeps the cleanup from running (the work it undoes is to stay).
  void Release() { armed_ = false; }

private:
  F f_;
  bool armed_ = true;
};

} // namespace ql
