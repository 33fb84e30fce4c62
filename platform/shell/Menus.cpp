/*
 * Keeps menus as in-memory item tables keyed by made-up handles, all behind one mutex, and
 * implements the Win32 menu calls over them. Items are found by position in one menu, or by
 * command id across a menu and its submenus. Destroying a menu also destroys the submenus its
 * items list. Nothing is drawn; the tables only hold what callers insert and read back.
 */
#include "platform/base/WinError.h"
#include "platform/shell/WinMenus.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct MenuItem {
  UINT id = 0;
  UINT type = MFT_STRING;
  UINT state = 0;
  HMENU submenu = nullptr;
  std::string text;
};

struct MenuTable {
  std::mutex lock;
  std::map<HMENU, std::vector<MenuItem>> menus;
  // Handles count up from here and are never reused, so a destroyed handle stays invalid.
  std::uintptr_t next = 0x20000;
};

MenuTable &Menus() {
  // The table is never destroyed, so it stays usable while static destructors run.
  static MenuTable *table = new MenuTable;
  return *table;
}

bool SizeAccepted(UINT size) {
  return size == MENUITEMINFOA_SIZE32 || size == 44 || size == sizeof(MENUITEMINFOA);
}

// The item by position or by command (searching submenus too); null when
// there is none. The table's lock is held by the caller.
MenuItem *Find(MenuTable &table, HMENU menu, UINT item, bool byPosition) {
  auto it = table.menus.find(menu);
  if (it == table.menus.end())
    return nullptr;
  auto &items = it->second;
  // A position counts only this menu's own items.
  if (byPosition)
    return item < items.size() ? &items[item] : nullptr;
  for (auto &i : items) {
    // Items that open a submenu never match by command; their submenus are searched instead, depth
    // first.
    if (!i.submenu && i.id == item)
      return &i;
    if (i.submenu)
      if (MenuItem *found = Find(table, i.submenu, item, false))
        return found;
  }
  return nullptr;
}

BOOL Insert(HMENU menu, UINT item, bool byPosition, MenuItem entry) {
  auto &table = Menus();
  std::lock_guard guard(table.lock);
  auto it = table.menus.find(menu);
  if (it == table.menus.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  auto &items = it->second;
  size_t at = items.size();
  if (byPosition) {
    // A position past the end appends, so UINT(-1) appends.
    at = std::min<size_t>(item, items.size());
  } else {
    // By command, the entry goes before the last top-level item with that id; with no match it is
    // appended.
    for (size_t i = 0; i < items.size(); ++i)
      if (!items[i].submenu && items[i].id == item)
        at = i;
  }
  items.insert(items.begin() + long(at), std::move(entry));
  return TRUE;
}

} // namespace

HMENU CreatePopupMenu() {
  auto &table = Menus();
  std::lock_guard guard(table.lock);
  HMENU menu = reinterpret_cast<HMENU>(table.next++);
  // This creates the empty item list for the new handle.
  table.menus[menu];
  return menu;
}

BOOL DestroyMenu(HMENU menu) {
  std::vector<HMENU> submenus;
  {
    auto &table = Menus();
    std::lock_guard guard(table.lock);
    auto it = table.menus.find(menu);
    if (it == table.menus.end()) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    for (const auto &i : it->second)
      if (i.submenu)
        submenus.push_back(i.submenu);
    table.menus.erase(it);
  }
  // Submenus are destroyed after the lock is released, because DestroyMenu takes the same
  // non-recursive mutex again.
  for (HMENU sub : submenus)
    DestroyMenu(sub);
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  auto &table = Menus();
  std::lock_guard guard(table.lock);
  auto it = table.menus.find(menu);
  if (it == table.menus.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return int(it->second.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  auto &table = Menus();
  std::lock_guard guard(table.lock);
  const MenuItem *item = position < 0 ? nullptr : Find(table, menu, UINT(position), true);
  // Popup items and missing positions give UINT(-1).
  return item && !item->submenu ? item->id : UINT(-1);
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCSTR text) {
  MenuItem entry;
  // With MF_POPUP, the item argument is the submenu handle rather than a command id.
  if (flags & MF_POPUP)
    entry.submenu = reinterpret_cast<HMENU>(item);
  else
    entry.id = UINT(item);
  // Separators keep no text.
  if (flags & MF_SEPARATOR)
    entry.type = MFT_SEPARATOR;
  else
    entry.text = text ? text : "";
  return Insert(menu, position, (flags & MF_BYPOSITION) != 0, std::move(entry));
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR item, LPCSTR text) {
  return InsertMenuA(menu, UINT(-1), flags | MF_BYPOSITION, item, text);
}

BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  if (!info || !SizeAccepted(info->cbSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MenuItem entry;
  // Only the fields named in fMask are taken; the rest keep MenuItem's defaults.
  if (info->fMask & MIIM_ID)
    entry.id = info->wID;
  if (info->fMask & MIIM_SUBMENU)
    entry.submenu = info->hSubMenu;
  if (info->fMask & MIIM_STATE)
    entry.state = info->fState;
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE))
    entry.type = info->fType;
  // Text is kept only for string items.
  if ((info->fMask & (MIIM_TYPE | MIIM_STRING)) && entry.type == MFT_STRING && info->dwTypeData)
    entry.text = info->dwTypeData;
  return Insert(menu, item, byPosition != 0, std::move(entry));
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info) {
  if (!info || !SizeAccepted(info->cbSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto &table = Menus();
  std::lock_guard guard(table.lock);
  const MenuItem *found = Find(table, menu, item, byPosition != 0);
  if (!found) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  if (info->fMask & MIIM_ID)
    info->wID = found->id;
  if (info->fMask & MIIM_SUBMENU)
    info->hSubMenu = found->submenu;
  if (info->fMask & MIIM_STATE)
    info->fState = found->state;
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE))
    info->fType = found->type;
  if (info->fMask & (MIIM_TYPE | MIIM_STRING)) {
    // Without a buffer, cch receives the text length. With one, the text is cut to cch - 1
    // characters and cch is set to the length copied.
    if (!info->dwTypeData || info->cch == 0) {
      info->cch = UINT(found->text.size());
    } else {
      const size_t n = std::min<size_t>(found->text.size(), info->cch - 1);
      std::memcpy(info->dwTypeData, found->text.data(), n);
      info->dwTypeData[n] = 0;
      info->cch = UINT(n);
    }
  }
  return TRUE;
}
