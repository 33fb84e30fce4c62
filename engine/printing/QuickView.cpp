/*
 * Prints a file through the "Quick Print" entry of its shell context menu. The path is made a
 * Windows path, then found item by item, starting in the computer's drive folder and binding into
 * each folder matched. The matched item's context menu is searched for a text entry whose caption
 * holds "quick print". That entry is invoked, and the buttons of the dialog it opens are pressed.
 * Any failure along the way gives false.
 */
#include "engine/printing/QuickView.h"

#include "platform/base/ScopeExit.h"
#include "platform/base/WinNls.h"
#include "platform/base/WinTime.h"
#include "platform/com/ComPtr.h"
#include "platform/com/OleErrors.h"
#include "platform/fs/HostPath.h"
#include "platform/shell/WinMenus.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/forms/Forms.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

IMalloc *ShellAllocator() {
  IMalloc *allocator = nullptr;
  SHGetMalloc(&allocator);
  return allocator;
}

// The text of a display name in any of its three forms; a wide text is
// freed with the shell's allocator.
std::string StrRetText(STRRET &name, LPCITEMIDLIST item) {
  // STRRET_OFFSET text lies inside the item identifier, whose first two bytes give its size; an
  // offset at or beyond that size gives an empty text, and the text never reads past the item.
  switch (name.uType) {
  case STRRET_WSTR: {
    std::u16string wide;
    for (const WCHAR *w = name.pOleStr; w && *w; ++w)
      wide += *w;
    ShellAllocator()->Free(name.pOleStr);
    name.pOleStr = nullptr;
    return ql::WideToAnsi(wide);
  }
  case STRRET_OFFSET: {
    const auto *bytes = reinterpret_cast<const BYTE *>(item);
    const size_t size = size_t(bytes[0]) | (size_t(bytes[1]) << 8);
    if (name.uOffset >= size)
      return {};
    const auto *text = reinterpret_cast<const char *>(bytes + name.uOffset);
    return std::string(text, strnlen(text, size - name.uOffset));
  }
  case STRRET_CSTR:
    return std::string(name.cStr, strnlen(name.cStr, sizeof name.cStr));
  default:
    return {};
  }
}

// The first item of the folder whose parsing name is the path, ignoring
// case; none when the enumeration cannot start or ends without it.
TShellItemId FindItem(IShellFolder *folder, const std::string &accumulated, DWORD flags) {
  ql::ComPtr<IEnumIDList> items;
  if (folder->EnumObjects(nullptr, flags, items.out()) != S_OK || !items)
    return {};
  const std::string wanted = AnsiUpperCase(accumulated);
  for (;;) {
    TShellItemId item;
    ULONG fetched = 0;
    if (items->Next(1, item.out(), &fetched) != S_OK || fetched != 1)
      return {};
    STRRET name{};
    OleCheck(folder->GetDisplayNameOf(item.get(), SHGDN_FORPARSING, &name));
    if (AnsiUpperCase(StrRetText(name, item.get())) == wanted)
      return item;
  }
}

// The caption of a menu entry when it is a text entry: its length first,
// then the text into a buffer of that length and one more character.
bool ReadCaption(HMENU menu, UINT id, std::string &caption) {
  // The first call, without a buffer, gives the caption's length in cch, without its terminator;
  // the buffer then holds one more character.
  MENUITEMINFOA info{};
  info.cbSize = MENUITEMINFOA_SIZE32;
  info.fMask = MIIM_TYPE;
  if (!GetMenuItemInfoA(menu, id, FALSE, &info) || info.fType != MFT_STRING)
    return false;
  std::vector<char> buffer(size_t(info.cch) + 1);
  info.dwTypeData = buffer.data();
  info.cch = UINT(buffer.size());
  if (!GetMenuItemInfoA(menu, id, FALSE, &info))
    return false;
  caption = buffer.data();
  return true;
}

} // namespace

void TShellItemId::reset() {
  if (id_)
    ShellAllocator()->Free(id_);
  id_ = nullptr;
}

TShellItemForPath::~TShellItemForPath() {
  if (Parent)
    Parent->Release();
}

// Examples: "C:" becomes "C:\", "C:\docs" becomes "C:\docs\", and "C:\", "\" and "" stay as they
// are.
std::string AddTrailingBackslash(const std::string &Path) {
  if (Path.empty() || Path == "\\" || Path.back() == '\\')
    return Path;
  if (Path.size() == 3 && Path[1] == ':')
    return Path;
  return Path + "\\";
}

std::string StripAmpersands(const std::string &Text) {
  std::string out;
  for (char c : Text)
    if (c != '&')
      out += c;
  return out;
}

// Example: "C:\a.doc" is returned as it is; a host path such as "/home/u/../u/a.doc" is normalized
// and turned into a Windows path; when the host path or its conversion cannot be had, the name
// comes back unchanged.
std::string ShellPathOf(const std::string &FileName) {
  const bool drivePath = FileName.size() >= 3 && FileName[1] == ':' && FileName[2] == '\\';
  if (drivePath || FileName.empty())
    return FileName;
  const std::string host = FileName[0] == '/' ? FileName : ql::ToHostPath(FileName);
  if (host.empty())
    return FileName;
  std::error_code ec;
  const std::string whole = std::filesystem::absolute(host, ec).lexically_normal().string();
  const std::string path = ec ? std::string() : ql::ToWindowsPath(whole);
  return path.empty() ? FileName : path;
}

// Example for "C:\docs\a.doc": the steps look for "C:\" in the drive folder, then "C:\docs", then
// "C:\docs\a.doc", with non-folders allowed only in the last step. After each match the search
// binds into the matched item unless it is an existing file. When any step finds nothing, Result
// is left untouched. Otherwise it gets the last item and the folder that holds it, with that
// folder's reference passed to Result.
void GetShellItemForPath(const std::string &Path, TShellItemForPath &Result) {
  ql::ComPtr<IShellFolder> desktop;
  OleCheck(SHGetDesktopFolder(desktop.out()));
  TShellItemId computer;
  OleCheck(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, computer.out()));
  ql::ComPtr<IShellFolder> current;
  OleCheck(desktop->BindToObject(computer.get(), nullptr, IID_IShellFolder, current.outVoid()));
  ql::ComPtr<IShellFolder> parent = desktop;
  TShellItemId matched;
  std::string rest = Path, accumulated;
  while (!rest.empty()) {
    const size_t slash = rest.find('\\');
    if (slash != std::string::npos) {
      // Only the path's start is a drive root; a colon further on is part
      // of a name.
      accumulated = accumulated.empty() && rest.find(':') != std::string::npos
                        ? rest.substr(0, 3)
                        : AddTrailingBackslash(accumulated) + rest.substr(0, slash);
      rest = rest.substr(slash + 1);
    } else {
      accumulated = accumulated.empty() ? rest : AddTrailingBackslash(accumulated) + rest;
      rest.clear();
    }
    DWORD flags = SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN;
    if (accumulated == Path && !DirectoryExists(Path))
      flags |= SHCONTF_NONFOLDERS;
    matched = FindItem(current.get(), accumulated, flags);
    if (!matched.get())
      return;
    parent = current;
    if (!FileExists(accumulated)) {
      ql::ComPtr<IShellFolder> next;
      OleCheck(parent->BindToObject(matched.get(), nullptr, IID_IShellFolder, next.outVoid()));
      current = next;
    }
  }
  if (!parent)
    return;
  Result.Item = std::move(matched);
  Result.Parent = parent.detach();
}

bool QuickViewPrint(HWND Handle, const std::string &FileName) {
  return QuickViewPrintPath(Handle, ShellPathOf(FileName));
}

bool QuickViewPrintPath(HWND Handle, const std::string &Path) {
  TShellItemForPath found;
  GetShellItemForPath(Path, found);
  if (!found.Item.get())
    return false;
  return InvokeQuickPrintCommand(Handle, found.Parent, found.Item.get());
}

// Captions are lower-cased and their ampersands removed, so "&Quick Print" matches. The popup is
// destroyed on every way out, and any raised error gives false.
bool InvokeQuickPrintCommand(HWND Handle, IShellFolder *Folder, LPCITEMIDLIST Item) {
  try {
    ql::ComPtr<IContextMenu> menu;
    LPCITEMIDLIST items[] = {Item};
    OleCheck(Folder->GetUIObjectOf(Handle, 1, items, IID_IContextMenu, nullptr, menu.outVoid()));
    const HMENU popup = CreatePopupMenu();
    const ql::ScopeExit destroyPopup([popup] { DestroyMenu(popup); });
    OleCheck(menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL));
    const int count = GetMenuItemCount(popup);
    if (count < 1)
      return false;
    for (int position = 0; position < count; ++position) {
      const UINT id = GetMenuItemID(popup, position);
      std::string caption;
      if (id == UINT(-1) || !ReadCaption(popup, id, caption))
        continue;
      if (StripAmpersands(LowerCase(caption)).find("quick print") == std::string::npos)
        continue;
      CMINVOKECOMMANDINFO info{};
      info.cbSize = CMINVOKECOMMANDINFO_SIZE32;
      info.hwnd = Handle;
      // Commands were numbered from 1 by QueryContextMenu, so the entry's offset is id minus 1.
      info.lpVerb = reinterpret_cast<LPCSTR>(UINT_PTR(id - 1));
      info.nShow = SW_SHOWNORMAL;
      menu->InvokeCommand(&info);
      return PressQuickPrintButtons();
    }
    return false;
  } catch (...) {
    return false;
  }
}

// Polls for the dialog every 50 ms, handling messages, for up to 5000 ms. Both buttons must be
// found. True means the buttons were pressed, not that the file has printed.
bool PressQuickPrintButtons() {
  HWND window = FindWindowA(nullptr, "Quick Print");
  const DWORD start = GetTickCount();
  while (!window && DWORD(GetTickCount() - start) < 5000) {
    WaitForMessages(50);
    window = FindWindowA(nullptr, "Quick Print");
  }
  if (!window)
    return false;
  HWND ok = FindWindowExA(window, nullptr, "Button", "&Ok");
  HWND printer = FindWindowExA(window, nullptr, "Button", "&Printer...");
  if (!ok || !printer)
    return false;
  SendMessageA(printer, WM_LBUTTONDOWN, 0, 0);
  SendMessageA(ok, BM_CLICK, 0, 0);
  return true;
}
