#pragma once
// The engine's exports are called from C and from other languages, which
// cannot catch a C++ exception: one that left an export would end the
// calling program. Each export runs its body through GuardExport, and an
// error that reaches it gives the export's neutral result instead.
#include <utility>

template <typename Result, typename Body> Result GuardExport(Result failed, Body &&body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return failed;
  }
}

// For an export without a result: an error ends it, and the outputs it has
// are then set by the caller of the guard.
template <typename Body> bool GuardExport(Body &&body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (...) {
    return false;
  }
}
