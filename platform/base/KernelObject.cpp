/*
 * Keeps every open KernelObject in one process-wide map from handle to owning pointer, guarded by
 * a mutex. RegisterHandle puts objects in, LookupHandle finds them, ReleaseHandle takes them out
 * and destroys them, and CloseHandle joins lookup and release for the kinds it may close.
 */
#include "platform/base/KernelObject.h"

#include "platform/base/WinError.h"

#include <mutex>
#include <unordered_map>

namespace ql {
namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<HANDLE, std::unique_ptr<KernelObject>> objects;
};

HandleTable &Table() {
  static HandleTable table;
  return table;
}

} // namespace

HANDLE RegisterHandle(std::unique_ptr<KernelObject> object) {
  auto &table = Table();
  std::lock_guard guard(table.lock);
  // The handle is the object's own address, so it is unique while the object lives and never null.
  HANDLE handle = object.get();
  table.objects.emplace(handle, std::move(object));
  return handle;
}

KernelObject *LookupHandle(HANDLE handle) {
  auto &table = Table();
  std::lock_guard guard(table.lock);
  auto it = table.objects.find(handle);
  return it == table.objects.end() ? nullptr : it->second.get();
}

bool ReleaseHandle(HANDLE handle) {
  std::unique_ptr<KernelObject> doomed;
  {
    auto &table = Table();
    std::lock_guard guard(table.lock);
    auto it = table.objects.find(handle);
    if (it == table.objects.end())
      return false;
    // Moved out so that the object is destroyed after the lock is released; a destructor that
    // touched the table would otherwise block on the non-recursive mutex.
    doomed = std::move(it->second);
    table.objects.erase(it);
  }
  return true; // destroyed outside the table lock
}

} // namespace ql

BOOL CloseHandle(HANDLE handle) {
  ql::KernelObject *object = ql::LookupHandle(handle);
  if (!object || !object->ClosedByCloseHandle()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ql::ReleaseHandle(handle);
  return TRUE;
}
