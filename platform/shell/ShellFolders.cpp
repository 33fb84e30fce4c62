/*
 * Serves a small shell namespace with three folder kinds: the desktop holds one Computer item, My
 * Computer holds one item per mapped drive, and each drive or folder lists its directory from the
 * file system. MakeItem builds every item identifier and ReadItem reads it back, so a folder
 * learns an item's kind and full path from the identifier alone. EnumObjects gathers all entries
 * at once and hands them to an enumerator that turns them into identifiers on demand. BindToObject
 * steps one level down, and SHGetDesktopFolder is the root from which every walk starts.
 */
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShellUnknown.h"

#include <cstring>
#include <vector>

namespace {

using ql::ItemKind;

// Text of the Computer item, which GetDisplayNameOf returns as its parsing name.
constexpr const char *ComputerName = "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";

struct Entry {
  ItemKind kind;
  std::string text;
};

// Walks a fixed snapshot of entries; next_ is the index of the next one to hand out and never
// exceeds the entry count.
class TItemEnumerator final : public ql::TShellObject<IEnumIDList, IID_IEnumIDList> {
public:
  explicit TItemEnumerator(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG celt, LPITEMIDLIST *rgelt, ULONG *fetched) override {
    // Several items can only be reported through fetched, so fetched is required once celt exceeds
    // one.
    if (!rgelt || (celt > 1 && !fetched))
      return E_INVALIDARG;
    ULONG n = 0;
    for (; n < celt && next_ < entries_.size(); ++n, ++next_) {
      rgelt[n] = ql::MakeItem(entries_[next_].kind, entries_[next_].text);
      // On an allocation failure this returns at once, with next_ still on the entry that failed.
      if (!rgelt[n])
        return E_OUTOFMEMORY;
    }
    if (fetched)
      *fetched = n;
    // Returning fewer items than asked gives S_FALSE, e.g. 2 returned when 2 are left and celt is
    // 3.
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
    // Clamped to the end: with 5 entries and next_ at 3, Skip(4) leaves next_ at 5 and returns
    // S_FALSE.
    next_ = std::min(entries_.size(), next_ + celt);
    return next_ < entries_.size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumIDList **copy) override {
    if (!copy)
      return E_POINTER;
    // The copy gets its own entries and the same position, so the two enumerators then advance
    // independently.
    auto *c = new TItemEnumerator(entries_);
    c->next_ = next_;
    *copy = c;
    return S_OK;
  }

private:
  std::vector<Entry> entries_;
  size_t next_ = 0;
};

// Copies at most 259 bytes into the inline buffer, which is zero-filled first so the result stays
// terminated when the text is longer.
HRESULT FillText(STRRET *name, const std::string &text) {
  name->uType = STRRET_CSTR;
  std::memset(name->cStr, 0, sizeof name->cStr);
  std::strncpy(name->cStr, text.c_str(), sizeof name->cStr - 1);
  return S_OK;
}

// Widens each byte to one WCHAR, terminator included, into memory from the shell's allocator,
// which the caller frees.
HRESULT FillWide(STRRET *name, const std::string &text) {
  IMalloc *allocator = nullptr;
  SHGetMalloc(&allocator);
  auto *wide = static_cast<LPWSTR>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (!wide)
    return E_OUTOFMEMORY;
  for (size_t i = 0; i <= text.size(); ++i)
    wide[i] = WCHAR(static_cast<unsigned char>(text.c_str()[i]));
  name->uType = STRRET_WSTR;
  name->pOleStr = wide;
  return S_OK;
}

// Last component of a backslash path: C:\dir\a.txt gives a.txt, and text without a backslash is
// returned whole.
std::string NameOf(const std::string &path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One folder of the namespace: the desktop, My Computer, or a folder of
// the file system (path set).
class TShellFolder final : public ql::TShellObject<IShellFolder, IID_IShellFolder> {
public:
  enum class Kind { Desktop, Computer, FileSystem };
  TShellFolder(Kind kind, std::string path) : kind_(kind), path_(std::move(path)) {}

  HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, void *, LPWSTR, ULONG *, LPITEMIDLIST *,
                                             ULONG *) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE EnumObjects(HWND, DWORD flags, IEnumIDList **result) override {
    if (!result)
      return E_POINTER;
    *result = nullptr;
    std::vector<Entry> entries;
    // Only the file-system kind lists non-folders; the desktop and My Computer return an empty
    // enumeration unless folders are asked for.
    if (kind_ == Kind::Desktop && (flags & SHCONTF_FOLDERS))
      entries.push_back({ItemKind::Computer, ComputerName});
    if (kind_ == Kind::Computer && (flags & SHCONTF_FOLDERS))
      for (const auto &[letter, host] : ql::DriveMap())
        entries.push_back({ItemKind::Drive, std::string(1, letter) + ":\\"});
    if (kind_ == Kind::FileSystem) {
      // A listing error ends the call with no enumerator, while an empty or missing directory
      // still yields an empty one.
      if (HRESULT hr = ListFolder(flags, entries); FAILED(hr))
        return hr;
    }
    *result = new TItemEnumerator(std::move(entries));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE BindToObject(LPCITEMIDLIST item, void *, REFIID riid,
                                         void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    ItemKind kind{};
    std::string text;
    if (!ql::ReadItem(item, kind, text))
      return E_INVALIDARG;
    TShellFolder *folder = nullptr;
    // Only three steps down are allowed: Computer under the desktop, a drive under My Computer,
    // and a folder under a file-system folder. Anything else, including a file, gives
    // E_INVALIDARG.
    if (kind == ItemKind::Computer && kind_ == Kind::Desktop)
      folder = new TShellFolder(Kind::Computer, {});
    else if ((kind == ItemKind::Drive && kind_ == Kind::Computer) ||
             (kind == ItemKind::Folder && kind_ == Kind::FileSystem))
      folder = new TShellFolder(Kind::FileSystem, text);
    if (!folder)
      return E_INVALIDARG;
    const HRESULT hr = folder->QueryInterface(riid, ppv);
    // Drops this function's reference once QueryInterface has handed the caller one.
    folder->Release();
    return hr;
  }

  HRESULT STDMETHODCALLTYPE BindToStorage(LPCITEMIDLIST, void *, REFIID, void **ppv) override {
    if (ppv)
      *ppv = nullptr;
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM, LPCITEMIDLIST a, LPCITEMIDLIST b) override {
    ItemKind ka{}, kb{};
    std::string ta, tb;
    if (!ql::ReadItem(a, ka, ta) || !ql::ReadItem(b, kb, tb))
      return E_INVALIDARG;
    // Only the texts are compared and kinds are ignored: names that SameFileName treats as equal
    // order as 0, and all others order by byte value.
    const int order = ql::SameFileName(ta, tb) ? 0 : ta < tb ? -1 : 1;
    // The order goes in the low 16 bits of the code, so -1 is stored as 0xFFFF and reads back as
    // -1 through a short.
    return MAKE_HRESULT(0, 0, USHORT(short(order)));
  }

  HRESULT STDMETHODCALLTYPE CreateViewObject(HWND, REFIID, void **ppv) override {
    if (ppv)
      *ppv = nullptr;
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT count, LPCITEMIDLIST *items,
                                            ULONG *attributes) override {
    if (!attributes || (count && !items))
      return E_INVALIDARG;
    // Starts with every bit set so the loop keeps only the attributes all items share; with count
    // 0 the caller's mask is left unchanged.
    ULONG common = ~0u;
    for (UINT i = 0; i < count; ++i) {
      ItemKind kind{};
      std::string text;
      if (!ql::ReadItem(items[i], kind, text))
        return E_INVALIDARG;
      // Files get FILESYSTEM only, drives and folders get FOLDER and FILESYSTEM, and the Computer
      // item gets FOLDER only.
      ULONG a = kind == ItemKind::File ? SFGAO_FILESYSTEM : SFGAO_FOLDER;
      if (kind == ItemKind::Drive || kind == ItemKind::Folder)
        a |= SFGAO_FILESYSTEM;
      common &= a;
    }
    *attributes &= common;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND, UINT count, LPCITEMIDLIST *items, REFIID riid,
                                          UINT *, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    ItemKind kind{};
    std::string text;
    if (count != 1 || !items || !ql::ReadItem(items[0], kind, text))
      return E_INVALIDARG;
    // Menus exist for a single file or folder; the Computer and drive items give E_NOINTERFACE.
    if (riid != IID_IContextMenu || (kind != ItemKind::File && kind != ItemKind::Folder))
      return E_NOINTERFACE;
    *ppv = ql::CreateItemContextMenu(text, kind == ItemKind::Folder);
    return S_OK;
  }

  // Desktop items name themselves in wide text, drives in 8-bit text,
  // file-system items by the path inside the identifier.
  HRESULT STDMETHODCALLTYPE GetDisplayNameOf(LPCITEMIDLIST item, DWORD flags,
                                             STRRET *name) override {
    ItemKind kind{};
    std::string text;
    if (!name || !ql::ReadItem(item, kind, text))
      return E_INVALIDARG;
    const bool parsing = (flags & SHGDN_FORPARSING) != 0;
    switch (kind) {
    case ItemKind::Computer:
      return FillWide(name, parsing ? text : "My Computer");
    case ItemKind::Drive:
      return FillText(name, parsing ? text : text.substr(0, 2));
    case ItemKind::Folder:
    case ItemKind::File:
      // A full parsing name points into the identifier itself: ItemTextOffset skips the size and
      // kind bytes, so the caller reads the stored full path. SHGDN_INFOLDER asks for the last
      // component instead.
      if (parsing && !(flags & SHGDN_INFOLDER)) {
        name->uType = STRRET_OFFSET;
        name->uOffset = ql::ItemTextOffset;
        return S_OK;
      }
      return FillText(name, NameOf(text));
    }
    return E_INVALIDARG;
  }

  HRESULT STDMETHODCALLTYPE SetNameOf(HWND, LPCITEMIDLIST, LPCWSTR, DWORD,
                                      LPITEMIDLIST *out) override {
    if (out)
      *out = nullptr;
    return E_NOTIMPL;
  }

private:
  HRESULT ListFolder(DWORD flags, std::vector<Entry> &entries) const {
    WIN32_FIND_DATAA data{};
    // Matches every entry of the directory through the pattern path\*, adding the backslash only
    // if path_ lacks one.
    HANDLE find = FindFirstFileA((ql::WithBackslash(path_) + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // A directory with nothing to list is not an error; any other failure is passed on as an
      // HRESULT.
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES
                 ? S_OK
                 : HRESULT_FROM_WIN32(error);
    }
    do {
      const std::string name = data.cFileName;
      if (name == "." || name == "..")
        continue;
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !(flags & SHCONTF_INCLUDEHIDDEN))
        continue;
      const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // An entry is kept only if flags ask for its side, folder or non-folder.
      if (folder ? !(flags & SHCONTF_FOLDERS) : !(flags & SHCONTF_NONFOLDERS))
        continue;
      // Each entry is stored with its full path, which BindToObject and the context menu later
      // receive.
      entries.push_back(
          {folder ? ItemKind::Folder : ItemKind::File, ql::WithBackslash(path_) + name});
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return S_OK;
  }

  Kind kind_;
  std::string path_;
};

} // namespace

// Each call makes a new desktop folder object.
HRESULT SHGetDesktopFolder(IShellFolder **ppshf) {
  if (!ppshf)
    return E_INVALIDARG;
  *ppshf = new TShellFolder(TShellFolder::Kind::Desktop, {});
  return S_OK;
}

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST *ppidl) {
  if (!ppidl)
    return E_INVALIDARG;
  *ppidl = nullptr;
  if (csidl == CSIDL_DRIVES) {
    *ppidl = ql::MakeItem(ItemKind::Computer, ComputerName);
  } else if (csidl == CSIDL_DESKTOP) {
    IMalloc *allocator = nullptr;
    SHGetMalloc(&allocator);
    // Two zero bytes form a list that holds only its terminator, which stands for the desktop
    // itself.
    if (auto *empty = static_cast<BYTE *>(allocator->Alloc(2))) {
      empty[0] = empty[1] = 0;
      *ppidl = reinterpret_cast<LPITEMIDLIST>(empty);
    }
  } else {
    return E_INVALIDARG;
  }
  // Only the two known folders reach this line, so a null result means the allocator failed.
  return *ppidl ? S_OK : E_OUTOFMEMORY;
}
