/*
 * Builds and reads the one-item identifiers of the shell namespace, and joins paths with a
 * backslash.
 */
#include "platform/shell/ShellItems.h"

#include <cstring>

namespace ql {

LPITEMIDLIST MakeItem(ItemKind kind, const std::string &text) {
  IMalloc *allocator = nullptr;
  SHGetMalloc(&allocator);
  const size_t size = 2 + 1 + text.size() + 1;
  auto *bytes = static_cast<BYTE *>(allocator->Alloc(size + 2));
  if (!bytes)
    return nullptr;
  bytes[0] = BYTE(size & 0xFF);
  bytes[1] = BYTE(size >> 8);
  bytes[2] = BYTE(kind);
  std::memcpy(bytes + 3, text.c_str(), text.size() + 1);
  bytes[size] = bytes[size + 1] = 0;
  return reinterpret_cast<LPITEMIDLIST>(bytes);
}

bool ReadItem(LPCITEMIDLIST item, ItemKind &kind, std::string &text) {
  if (!item)
    return false;
  const auto *bytes = reinterpret_cast<const BYTE *>(item);
  const size_t size = size_t(bytes[0]) | (size_t(bytes[1]) << 8);
  // Four bytes is the smallest item, one with empty text; a size of 0 is an empty list and is
  // rejected.
  if (size < 4)
    return false;
  kind = ItemKind(bytes[2]);
  const auto *start = reinterpret_cast<const char *>(bytes + 3);
  // strnlen keeps the read inside the item even if its text lacks a terminator.
  text.assign(start, strnlen(start, size - 3));
  return true;
}

std::string WithBackslash(const std::string &path) {
  return !path.empty() && path.back() == '\\' ? path : path + "\\";
}

} // namespace ql
