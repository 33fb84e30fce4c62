#pragma once
// The shell's item identifiers as this namespace makes them: one item is a
// kind byte and its zero-terminated text after the 2-byte size; a list
// ends with a zero size. Every list comes from the shell's allocator.
#include "platform/shell/ShellObjects.h"

#include <string>

namespace ql {

enum class ItemKind : char {
  Computer = 'C', // My Computer below the desktop
  Drive = 'D',    // a drive root, "C:\"
  Folder = 'F',   // a folder, its full path
  File = 'f'      // a file, its full path
};

// One-item list, or null when the allocator fails.
LPITEMIDLIST MakeItem(ItemKind kind, const std::string &text);
// Kind and text of a list's first item; false for an empty or bad list.
bool ReadItem(LPCITEMIDLIST item, ItemKind &kind, std::string &text);
// Where the text starts inside an item (for STRRET_OFFSET).
inline constexpr UINT ItemTextOffset = 3;
// The path with one backslash at its end.
std::string WithBackslash(const std::string &path);

// The context menu of a file or folder (a full path).
IContextMenu *CreateItemContextMenu(const std::string &path, bool isFolder);

} // namespace ql
