/*
 * Hands a single file to shell extension handlers as CF_HDROP in an HGLOBAL. DragQueryFileA parses
 * such a DROPFILES list, and ReleaseStgMedium frees what GetData returned. Only GetData and
 * QueryGetData do work; the other IDataObject methods report E_NOTIMPL.
 */
#include "platform/base/WinMemory.h"
#include "platform/shell/ShellObjects.h"
#include "platform/shell/ShellUnknown.h"

#include <cstring>

namespace {

// One file as CF_HDROP, as the shell hands an item to a handler.
class TFileDataObject final : public ql::TShellObject<IDataObject, IID_IDataObject> {
public:
  explicit TFileDataObject(std::string fileName) : fileName_(std::move(fileName)) {}

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC *format, STGMEDIUM *medium) override {
    if (!format || !medium)
      return E_INVALIDARG;
    if (HRESULT hr = QueryGetData(format); hr != S_OK)
      return hr;
    // The block holds the DROPFILES header, the name with its null, and one more null to end the
    // list, so a.txt needs the header plus 7 bytes. GHND zero-fills the block, which leaves the
    // final null and the header's other fields at 0.
    const SIZE_T size = sizeof(DROPFILES) + fileName_.size() + 2;
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (!block)
      return E_OUTOFMEMORY;
    auto *bytes = static_cast<char *>(GlobalLock(block));
    auto *header = reinterpret_cast<DROPFILES *>(bytes);
    header->pFiles = sizeof(DROPFILES);
    std::memcpy(bytes + sizeof(DROPFILES), fileName_.c_str(), fileName_.size() + 1);
    GlobalUnlock(block);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    // With no release object, the caller owns the block and frees it through ReleaseStgMedium.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *format) override {
    if (!format)
      return E_INVALIDARG;
    if (format->cfFormat != CF_HDROP)
      return DV_E_FORMATETC;
    // Only CF_HDROP in global memory is offered.
    return format->tymed & TYMED_HGLOBAL ? S_OK : DV_E_TYMED;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, void **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *, DWORD, void *, DWORD *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(void **) override { return E_NOTIMPL; }

private:
  std::string fileName_;
};

} // namespace

namespace ql {

IDataObject *CreateFileDataObject(const std::string &fileName) {
  return new TFileDataObject(fileName);
}

} // namespace ql

UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch) {
  const SIZE_T size = GlobalSize(hDrop);
  const auto *bytes = static_cast<const char *>(GlobalLock(hDrop));
  if (!bytes || size < sizeof(DROPFILES))
    return 0;
  std::vector<std::string> names;
  const auto *header = reinterpret_cast<const DROPFILES *>(bytes);
  // Names run from pFiles until an empty name or the end of the block; strnlen stops a name that
  // has no null at the block's end.
  for (SIZE_T at = header->pFiles; at < size && bytes[at];) {
    const size_t n = strnlen(bytes + at, size - at);
    names.emplace_back(bytes + at, n);
    at += n + 1;
  }
  GlobalUnlock(hDrop);
  // 0xFFFFFFFF asks for the count of names.
  if (iFile == 0xFFFFFFFFu)
    return UINT(names.size());
  if (iFile >= names.size())
    return 0;
  const std::string &name = names[iFile];
  // With no buffer, the full length without the null is returned. Otherwise the name is cut to cch
  // - 1 characters and the copied length is returned.
  if (!lpszFile || cch == 0)
    return UINT(name.size());
  const size_t n = std::min<size_t>(name.size(), cch - 1);
  std::memcpy(lpszFile, name.data(), n);
  lpszFile[n] = 0;
  return UINT(n);
}

void ReleaseStgMedium(STGMEDIUM *medium) {
  if (!medium)
    return;
  // A release object takes precedence; otherwise only an HGLOBAL is freed. Both pointers are then
  // cleared, so a second call does nothing.
  if (medium->pUnkForRelease)
    medium->pUnkForRelease->Release();
  else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal)
    GlobalFree(medium->hGlobal);
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}
