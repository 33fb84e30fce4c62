#pragma once
// The base of every object of the Office object models: the models hand out
// shared references, released when the last holder lets go.
#include <memory>

namespace Office {

struct OfficeObject {
  virtual ~OfficeObject() = default;
};

template <typename T> using Ref = std::shared_ptr<T>;

} // namespace Office
