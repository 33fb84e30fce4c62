// The handler library. It runs inside the program whose shell loads it and
// calls that program's platform; printing itself happens in the viewer
// program, started beside the library.
#include "tools/qlview/ViewerMenu.h"

#include "platform/com/Guid.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellExtension.h"
#include "platform/shell/WinMenus.h"
#include "tools/qlview/QuickPrintWindow.h"
#include "tools/qlview/ViewerFiles.h"

#include <dlfcn.h>
#include <string>

extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(REFCLSID clsid, REFIID riid, void **ppv);

namespace {

// Uses dladdr on the library's own exported symbol to find its folder and names "qlview" there.
// Falls back to a bare "qlview" if the address can't be resolved or the path has no slash.
std::string ViewerProgram() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(&DllGetClassObject), &info) || !info.dli_fname)
    return "qlview";
  const std::string library = info.dli_fname;
  const size_t slash = library.find_last_of('/');
  return slash == std::string::npos ? "qlview" : library.substr(0, slash) + "/qlview";
}

void PrintInViewer(const std::string &fileName) {
  ql::StartDetachedProcess({ViewerProgram(), "--print", fileName}, {});
}

class THandler final : public ql::TContextMenuExtension {
public:
  HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last,
                                             UINT flags) override {
    // Adds nothing for default-only queries, an empty id range, or files the viewer can't show.
    // The code's low word tells how many ids were used: one here.
    if ((flags & CMF_DEFAULTONLY) || first > last || !ViewerCanShow(FileName()))
      return MAKE_HRESULT(0, 0, 0);
    InsertMenuA(menu, index, MF_BYPOSITION | MF_STRING, first, "Q&uick Print...");
    return MAKE_HRESULT(0, 0, 1);
  }

  HRESULT STDMETHODCALLTYPE InvokeCommand(LPCMINVOKECOMMANDINFO info) override {
    // lpVerb is read as an integer: only offset 0, the one inserted item, is accepted. String
    // verbs are non-zero pointers and are rejected.
    const auto verb = reinterpret_cast<UINT_PTR>(info ? info->lpVerb : nullptr);
    if (!info || verb != 0)
      return E_INVALIDARG;
    return OpenQuickPrintWindow(FileName(), &PrintInViewer) ? S_OK : E_FAIL;
  }

  HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR command, UINT type, UINT *, LPSTR name,
                                             UINT size) override {
    if (command != 0 || !name || size == 0)
      return E_INVALIDARG;
    const std::string text =
        type == GCS_HELPTEXTA ? "Prints the file as the viewer shows it" : "quickprint";
    // At most size-1 chars are copied and then terminated; e.g. size 5 with "quickprint" leaves
    // "quic".
    text.copy(name, size - 1);
    name[std::min<size_t>(text.size(), size - 1)] = 0;
    return S_OK;
  }
};

} // namespace

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void **ppv) {
  return ql::TExtensionFactory<THandler>::Get(ViewerMenuClsid, clsid, riid, ppv);
}
