#pragma once
// Kernel handles: every object behind a HANDLE (files, searches, and the
// objects of other components) derives from KernelObject, so CloseHandle
// can close any of them and reject a handle that is not open.
#include "platform/base/WinTypes.h"

#include <memory>

namespace ql {

class KernelObject {
public:
  virtual ~KernelObject() = default;
  // FindClose and CloseHandle accept different kinds; a search is not a file.
  virtual bool ClosedByCloseHandle() const { return true; }
};

// Registers the object and returns its handle (never null, never
// INVALID_HANDLE_VALUE).
HANDLE RegisterHandle(std::unique_ptr<KernelObject> object);
// The open object of a handle, or null when the handle is not open.
KernelObject *LookupHandle(HANDLE handle);
template <class T> T *LookupHandleAs(HANDLE handle) {
  return dynamic_cast<T *>(LookupHandle(handle));
}
// Removes and destroys the object; false when the handle is not open.
bool ReleaseHandle(HANDLE handle);

} // namespace ql

BOOL CloseHandle(HANDLE handle);
