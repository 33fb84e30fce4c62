/*
 * Builds the shell context menu of one file or folder. The static verbs registered for the item's
 * classes come first, followed by the items of each registered context-menu handler. Each handler
 * is loaded from its in-process server library through DllGetClassObject and initialized with a
 * data object naming the item. QueryContextMenu hands out command ids in that order and records
 * each handler's range. InvokeCommand and GetCommandString map an offset or verb back either to a
 * static verb, run through ShellExecuteA, or to the handler that owns that range.
 */
#include "platform/com/ComPtr.h"
#include "platform/fs/HostPath.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellClasses.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShellUnknown.h"
#include "platform/shell/WinMenus.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Registry.h"

#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <optional>

namespace {

// Returns the default value of an HKEY_CLASSES_ROOT key, or empty when the key or the value is
// missing.
std::string ClassKeyText(const std::string &key) {
  TRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  return registry.OpenKeyReadOnly(key) && registry.ValueExists("") ? registry.ReadString("")
                                                                   : std::string();
}

// The class object of an in-process server registered for clsid. Server
// libraries stay loaded: their objects and windows may outlive a menu.
LPFNGETCLASSOBJECT ServerEntry(const std::string &clsid) {
  const std::string library = ClassKeyText("CLSID\\" + clsid + "\\InprocServer32");
  if (library.empty())
    return nullptr;
  // A path starting with / is used as it is; any other text is mapped through ToHostPath.
  const std::string host = library[0] == '/' ? library : ql::ToHostPath(library);
  // The lock serialises dlopen and dlsym across menus built on different threads; opening a
  // library already loaded returns the same module.
  static std::mutex lock;
  std::lock_guard guard(lock);
  void *module = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  return module ? reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(module, "DllGetClassObject"))
                : nullptr;
}

// A registered handler, made, given the item and asked for its menu.
ql::ComPtr<IContextMenu> LoadHandler(const std::string &clsidText, const std::string &path) {
  const auto clsid = ql::GuidFromString(clsidText);
  // Clsid text that does not parse loads nothing.
  LPFNGETCLASSOBJECT entry = clsid ? ServerEntry(clsidText) : nullptr;
  if (!entry)
    return {};
  ql::ComPtr<IClassFactory> factory;
  ql::ComPtr<IShellExtInit> init;
  ql::ComPtr<IContextMenu> menu;
  // The handler is created for IShellExtInit, initialized with a CF_HDROP data object naming path,
  // and then asked for IContextMenu; any failure along the way drops the handler.
  if (FAILED(entry(*clsid, IID_IClassFactory, factory.outVoid())) || !factory ||
      FAILED(factory->CreateInstance(nullptr, IID_IShellExtInit, init.outVoid())) || !init)
    return {};
  const ql::ComPtr<IDataObject> data =
      ql::ComPtr<IDataObject>::Attach(ql::CreateFileDataObject(path));
  if (FAILED(init->Initialize(nullptr, data.get(), nullptr)) ||
      FAILED(init->QueryInterface(IID_IContextMenu, menu.outVoid())))
    return {};
  return menu;
}

struct Handler {
  ql::ComPtr<IContextMenu> menu;
  // first is an offset from the first id given to QueryContextMenu, and count is how many ids the
  // handler took; QueryContextMenu sets both.
  UINT first = 0; // offset of its first command
  UINT count = 0;
};

// The menu of one item: its classes' static verbs, then the items of the
// handlers registered for those classes.
class TItemContextMenu final : public ql::TShellObject<IContextMenu, IID_IContextMenu> {
public:
  TItemContextMenu(std::string path, bool isFolder) : path_(std::move(path)) {
    const auto classes = ql::ShellClassesOf(path_, isFolder);
    // A verb already taken from an earlier class is skipped, so the first class that lists a verb
    // wins.
    for (const auto &c : classes)
      for (auto &v : ql::VerbsOf(c))
        if (!FindVerb(v.verb))
          verbs_.push_back(std::move(v));
    for (const auto &c : classes)
      AddHandlers(c + "\\shellex\\ContextMenuHandlers");
  }

  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last,
                                             UINT flags) override {
    UINT next = first;
    // Static verbs get consecutive ids at consecutive positions from index, stopping when the
    // range first..last runs out.
    for (size_t i = 0; i < verbs_.size() && next <= last; ++i, ++next)
      InsertMenuA(menu, index + UINT(i), MF_BYPOSITION | MF_STRING, next,
                  verbs_[i].caption.c_str());
    for (auto &h : handlers_) {
      // Each handler is offered the ids left after the static verbs and the earlier handlers; the
      // low word of a successful HRESULT is how many it used.
      const HRESULT hr = h.menu->QueryContextMenu(menu, index, next, last, flags);
      h.first = next - first;
      h.count = SUCCEEDED(hr) ? UINT(hr & 0xFFFF) : 0;
      next += h.count;
    }
    // For example, first 100 with 3 verbs gives ids 100 to 102. A handler then offered 103 that
    // reports 2 gets offsets 3 and 4, and the result counts 5.
    return MAKE_HRESULT(0, 0, USHORT(next - first));
  }

  HRESULT STDMETHODCALLTYPE InvokeCommand(LPCMINVOKECOMMANDINFO info) override {
    if (!info || info->cbSize < CMINVOKECOMMANDINFO_SIZE32)
      return E_INVALIDARG;
    const auto verb = reinterpret_cast<UINT_PTR>(info->lpVerb);
    // A nonzero high word means lpVerb points to a verb string rather than holding an offset.
    if (verb >> 16)
      return InvokeVerb(info, info->lpVerb);
    const UINT offset = UINT(verb);
    if (offset < verbs_.size())
      return InvokeVerb(info, verbs_[offset].verb);
    for (auto &h : handlers_)
      if (offset >= h.first && offset < h.first + h.count) {
        // The handler gets a copy of info with the offset rebased to its own numbering, which
        // starts at 0.
        CMINVOKECOMMANDINFO own = *info;
        own.cbSize = sizeof own;
        own.lpVerb = reinterpret_cast<LPCSTR>(UINT_PTR(offset - h.first));
        return h.menu->InvokeCommand(&own);
      }
    return E_INVALIDARG;
  }

  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR command, UINT type, UINT *reserved,
                                             LPSTR name, UINT size) override {
    if (command < verbs_.size()) {
      // Static verbs always validate. Help text is the caption and other types get the verb name,
      // cut to size - 1 characters.
      if (type == GCS_VALIDATEA)
        return S_OK;
      if (!name || size == 0)
        return E_INVALIDARG;
      const std::string &text =
          type == GCS_HELPTEXTA ? verbs_[command].caption : verbs_[command].verb;
      std::strncpy(name, text.c_str(), size - 1);
      name[size - 1] = 0;
      return S_OK;
    }
    // Handler commands are rebased the same way before being passed on.
    for (auto &h : handlers_)
      if (command >= h.first && command < h.first + h.count)
        return h.menu->GetCommandString(command - h.first, type, reserved, name, size);
    return E_INVALIDARG;
  }

private:
  const ql::ShellVerb *FindVerb(const std::string &verb) const {
    for (const auto &v : verbs_)
      if (SameText(v.verb, verb))
        return &v;
    return nullptr;
  }

  void AddHandlers(const std::string &key) {
    TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    if (!registry.OpenKeyReadOnly(key))
      return;
    TStringList names;
    registry.GetKeyNames(names);
    for (int i = 0; i < names.Count(); ++i) {
      std::string clsid = ClassKeyText(key + "\\" + names[i]);
      // A handler key with no default value is taken to be named by its clsid.
      if (clsid.empty())
        clsid = names[i];
      if (auto menu = LoadHandler(clsid, path_))
        handlers_.push_back({std::move(menu)});
    }
  }

  HRESULT InvokeVerb(LPCMINVOKECOMMANDINFO info, const std::string &verb) {
    // A verb that is not among the static ones is offered to each handler with the caller's info,
    // and the first handler that succeeds ends the search.
    if (!FindVerb(verb)) {
      for (auto &h : handlers_)
        if (SUCCEEDED(h.menu->InvokeCommand(info)))
          return S_OK;
      return E_INVALIDARG;
    }
    const HINSTANCE code = ShellExecuteA(info->hwnd, verb.c_str(), path_.c_str(),
                                         info->lpParameters, info->lpDirectory, info->nShow);
    // ShellExecuteA reports success with a value above 32.
    return reinterpret_cast<INT_PTR>(code) > 32 ? S_OK : E_FAIL;
  }

  std::string path_;
  std::vector<ql::ShellVerb> verbs_;
  std::vector<Handler> handlers_;
};

} // namespace

namespace ql {

IContextMenu *CreateItemContextMenu(const std::string &path, bool isFolder) {
  return new TItemContextMenu(path, isFolder);
}

} // namespace ql
