#pragma once
// Quick Print: prints a file through the "quick print" command that a file
// viewer adds to the file's context menu, and the viewer's window.
#include "platform/shell/ShellObjects.h"

#include <string>

// True when the command was found, invoked and its window's buttons pressed.
bool QuickViewPrint(HWND Handle, const std::string &FileName);
bool QuickViewPrintPath(HWND Handle, const std::string &Path);
// The path the walk takes for a file name of the print run: a drive path as
// written; a host path or a relative name as the whole drive path of it.
std::string ShellPathOf(const std::string &FileName);

// An item identifier from the shell's allocator, freed with it.
class TShellItemId {
public:
  TShellItemId() = default;
  explicit TShellItemId(LPITEMIDLIST id) : id_(id) {}
  ~TShellItemId() { reset(); }
  TShellItemId(TShellItemId &&o) noexcept : id_(o.release()) {}
  TShellItemId &operator=(TShellItemId &&o) noexcept {
    if (this != &o) {
      reset();
      id_ = o.release();
    }
    return *this;
  }
  LPITEMIDLIST get() const { return id_; }
  LPITEMIDLIST *out() {
    reset();
    return &id_;
  }
  LPITEMIDLIST release() {
    LPITEMIDLIST id = id_;
    id_ = nullptr;
    return id;
  }
  void reset();

private:
  LPITEMIDLIST id_ = nullptr;
};

// The item of the path's last component and its parent folder, found by
// walking down from My Computer; no identifier when a component is not
// found. A failing shell call raises EOleSysError.
struct TShellItemForPath {
  TShellItemId Item;
  IShellFolder *Parent = nullptr; // a counted reference when set
  ~TShellItemForPath();
};
void GetShellItemForPath(const std::string &Path, TShellItemForPath &Result);

bool InvokeQuickPrintCommand(HWND Handle, IShellFolder *Folder, LPCITEMIDLIST Item);
bool PressQuickPrintButtons();
std::string AddTrailingBackslash(const std::string &Path);
std::string StripAmpersands(const std::string &Text);
