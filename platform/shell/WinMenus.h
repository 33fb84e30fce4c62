#pragma once
// Pop-up menus: items with command identifiers, texts, types and
// submenus, as context menus fill them.
#include "platform/shell/WinUser.h"

#define MF_BYCOMMAND 0x0000u
#define MF_STRING 0x0000u
#define MF_BYPOSITION 0x0400u
#define MF_SEPARATOR 0x0800u
#define MF_POPUP 0x0010u
#define MFT_STRING 0x0000u
#define MFT_SEPARATOR 0x0800u
#define MIIM_STATE 0x0001u
#define MIIM_ID 0x0002u
#define MIIM_SUBMENU 0x0004u
#define MIIM_TYPE 0x0010u
#define MIIM_STRING 0x0040u
#define MIIM_FTYPE 0x0100u

// cbSize may be the 48 bytes of the 32-bit record, which holds the same
// fields.
struct MENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  void *hbmpChecked;
  void *hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;
  UINT cch;
  void *hbmpItem;
};
using LPMENUITEMINFOA = MENUITEMINFOA *;
using LPCMENUITEMINFOA = const MENUITEMINFOA *;
inline constexpr UINT MENUITEMINFOA_SIZE32 = 48;

HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
// -1 for a handle that is no menu.
int GetMenuItemCount(HMENU menu);
// -1 (as UINT) for a submenu or a position past the end.
UINT GetMenuItemID(HMENU menu, int position);
// flags: MF_BYPOSITION or MF_BYCOMMAND, with MF_STRING, MF_SEPARATOR or
// MF_POPUP (item is then the submenu). A position past the end appends.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCSTR text);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR item, LPCSTR text);
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
// MIIM_TYPE and MIIM_STRING: with a null dwTypeData, cch becomes the text's
// length; else up to cch - 1 characters and a zero are copied and cch
// becomes the number copied.
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info);
