/*
 * Keeps one process-wide clipboard in memory: a map from format to handle and a list of registered
 * format names, both behind one mutex. A thread must open the clipboard before emptying, setting
 * or reading it, and only the thread that opened it may use or close it. The clipboard owns the
 * global blocks handed to SetClipboardData and frees them when they are replaced or emptied.
 * Checking availability and counting formats do not need it open.
 */
#include "platform/base/WinError.h"
#include "platform/base/WinMemory.h"
#include "platform/base/WinSync.h"
#include "platform/shell/WinClipboard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Registered names map to ids counting up from here; at most 0x4000 names fit, so the last
// possible id is 0xFFFF.
constexpr UINT FirstRegisteredFormat = 0xC000;

struct ClipboardStore {
  std::mutex lock;
  DWORD openThread = 0; // 0: closed
  HWND owner = nullptr;
  std::map<UINT, HANDLE> data;
  std::vector<std::string> names; // registered format FirstRegisteredFormat + index
};

ClipboardStore &Store() {
  static ClipboardStore store;
  return store;
}

bool OpenedByCaller(const ClipboardStore &store) {
  if (store.openThread == GetCurrentThreadId())
    return true;
  SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return false;
}

// Frees what the clipboard owns of a format's data.
void Release(HANDLE data) {
  if (ql::IsGlobalBlock(data))
    GlobalFree(data);
}

bool SameName(const std::string &a, const char *b) {
  return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

} // namespace

BOOL OpenClipboard(HWND owner) {
  auto &store = Store();
  std::lock_guard guard(store.lock);
  const DWORD self = GetCurrentThreadId();
  // Opening again from the thread that already holds it succeeds and only replaces the owner.
  if (store.openThread != 0 && store.openThread != self) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  store.openThread = self;
  store.owner = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  auto &store = Store();
  std::lock_guard guard(store.lock);
  if (!OpenedByCaller(store))
    return FALSE;
  store.openThread = 0;
  return TRUE;
}

BOOL EmptyClipboard() {
  auto &store = Store();
  std::lock_guard guard(store.lock);
  if (!OpenedByCaller(store))
    return FALSE;
  for (auto &[format, data] : store.data)
    Release(data);
  store.data.clear();
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  auto &store = Store();
  std::lock_guard guard(store.lock);
  if (!OpenedByCaller(store))
    return nullptr;
  if (format == 0 || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto it = store.data.find(format);
  // Setting the same handle again keeps it; a different handle frees the old block first.
  if (it != store.data.end() && it->second != data)
    Release(it->second);
  store.data[format] = data;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  auto &store = Store();
  std::lock_guard guard(store.lock);
  if (!OpenedByCaller(store))
    return nullptr;
  auto it = store.data.find(format);
  if (it == store.data.end()) {
    // A missing format returns null with the last error cleared, which tells it apart from the
    // not-open failure.
    SetLastError(ERROR_SUCCESS);
    return nullptr;
  }
  return it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  auto &store = Store();
  std::lock_guard guard(store.lock);
  return store.data.count(format) ? TRUE : FALSE;
}

int CountClipboardFormats() {
  auto &store = Store();
  std::lock_guard guard(store.lock);
  return int(store.data.size());
}

UINT RegisterClipboardFormatA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto &store = Store();
  std::lock_guard guard(store.lock);
  // Names compare without regard to case, so registering "Rich" and then "RICH" returns the same
  // id.
  for (std::size_t i = 0; i < store.names.size(); ++i)
    if (SameName(store.names[i], name))
      return FirstRegisteredFormat + UINT(i);
  if (store.names.size() >= 0x4000) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  store.names.emplace_back(name);
  // The first name registered gets 0xC000, the second 0xC001, and so on.
  return FirstRegisteredFormat + UINT(store.names.size() - 1);
}

int GetClipboardFormatNameA(UINT format, LPSTR name, int maxCount) {
  auto &store = Store();
  std::lock_guard guard(store.lock);
  // Ids below 0xC000 have no name here and fail with ERROR_INVALID_PARAMETER.
  if (format < FirstRegisteredFormat || format - FirstRegisteredFormat >= store.names.size() ||
      !name || maxCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string &text = store.names[format - FirstRegisteredFormat];
  // The name is cut to maxCount - 1 characters and always terminated: a 9-character name with
  // maxCount 4 copies 3 characters and returns 3.
  const std::size_t n = std::min(text.size(), std::size_t(maxCount - 1));
  std::memcpy(name, text.data(), n);
  name[n] = '\0';
  return int(n);
}
