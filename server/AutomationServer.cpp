/*
 * Reads the program's start switches, writes and removes the registry keys and the type library
 * file that let other processes find the automation class, and serves that class through one
 * process-wide factory. RegisterServer writes the type library file first, then the keys in a
 * fixed order, stopping at the first key that fails; UnregisterServer deletes whole key trees and
 * carries on past failures. RunServer offers the factory, decides what ends the process by start
 * mode, and then runs the message loop until WM_QUIT.
 */
#include "server/AutomationServer.h"

#include "common/QLServerTypeLib.h"
#include "platform/com/BStr.h"
#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Guid.h"
#include "platform/com/TypeLibFile.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"
#include "platform/shell/WinMessages.h"
#include "platform/vcl/SysUtils.h"
#include "server/UQLServer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// A switch is '-' or '/' followed by the name, compared after upper-casing the parameter, so name
// must be upper case. "/automation" and "-Automation" match AUTOMATION; "--automation" does not,
// and a parameter shorter than two characters never matches.
bool IsSwitch(const std::string &parameter, const char *name) {
  if (parameter.size() < 2 || (parameter[0] != '-' && parameter[0] != '/'))
    return false;
  std::string word = parameter.substr(1);
  std::string wanted = name;
  if (word.size() != wanted.size())
    return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(word[i])) != wanted[i])
      return false;
  return true;
}

bool HasSwitch(const std::vector<std::string> &parameters, const char *name) {
  for (const auto &p : parameters)
    if (IsSwitch(p, name))
      return true;
  return false;
}

// Default value (name empty) or named value of a key of HKEY_CLASSES_ROOT,
// made when missing.
bool SetClassesValue(const std::string &subKey, const std::string &name, const std::string &value,
                     std::string &error) {
  HKEY key = nullptr;
  // Opens the key, or creates it with its missing parents. The value is written as REG_SZ with its
  // terminating zero counted; error is set only on failure.
  LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                        DWORD(value.size() + 1));
    RegCloseKey(key);
  }
  if (rc != ERROR_SUCCESS)
    error = "HKEY_CLASSES_ROOT\\" + subKey + ": " + SysErrorMessage(DWORD(rc));
  return rc == ERROR_SUCCESS;
}

// Both the Server and Events interfaces go into the text, along with the class and library
// identities of the declaration.
ql::TTypeLibText LibraryText() {
  const TTypeLibDecl &lib = QuenlithTypeLib();
  return ql::TTypeLibText{lib.Name,
                          lib.Help,
                          lib.LibId,
                          lib.MajorVersion,
                          lib.MinorVersion,
                          lib.Lcid,
                          {lib.Server, lib.Events},
                          lib.ClassName,
                          lib.ClassHelp,
                          lib.ClassId,
                          lib.Server->Name,
                          lib.Events->Name};
}

// The type library file, replaced whole (other servers may be reading it)
// and only when its text changed.
bool WriteTypeLibrary(const std::string &path, std::string &error) {
  const std::string text = ql::TypeLibText(LibraryText());
  {
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as empty, so it is written unless the text is empty too.
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == text)
      return true;
  }
  // The process number in the temporary name keeps two registering processes apart, and rename
  // replaces the file whole, so readers see the old text or the new one.
  const std::string temporary = path + "." + std::to_string(getpid());
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << text;
  // The comma expression closes the stream before the rename. On any failure the temporary file is
  // removed, and the old library stays.
  if (!out.flush() || (out.close(), std::rename(temporary.c_str(), path.c_str()) != 0)) {
    std::remove(temporary.c_str());
    error = path + ": the type library cannot be written";
    return false;
  }
  return true;
}

// The proxy class of automation interfaces, as the platform records it.
constexpr const char *AutomationProxy = "{00020424-0000-0000-C000-000000000046}";

// The factory is one static object: AddRef and Release return fixed counts and never free it.
class TQLServerFactory final : public IClassFactory {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory)
      return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory *>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Every creation makes a new object with its own settings.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv)
      return E_POINTER;
    *ppv = nullptr;
    // Aggregation is refused; each call makes a new TQLServer and hands out the interface asked
    // for.
    if (outer)
      return CLASS_E_NOAGGREGATION;
    ql::ComPtr<TQLServer> object = ql::ComPtr<TQLServer>::Attach(new TQLServer);
    return object->QueryInterface(riid, ppv);
  }
  // Locks add to the process's reference count. The unlock that brings it to zero posts WM_QUIT,
  // ending the message loop.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      CoAddRefServerProcess();
    else if (CoReleaseServerProcess() == 0)
      PostQuitMessage(0);
    return S_OK;
  }
};

void QuitOnLastRelease() {
  PostQuitMessage(0);
}

// Started by COM for a client that went away before it made its object.
constexpr UINT FirstObjectTimeout = 60000;
// Fires once, since it kills its own timer first, and quits only when no object was made in that
// time.
void QuitWithoutObject(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (!AnyObjectMade())
    PostQuitMessage(0);
}

} // namespace

// AUTOMATION or EMBEDDING wins over the others when several are given: "/RegServer -Embedding"
// gives Automation.
TStartMode ParseStartMode(const std::vector<std::string> &parameters) {
  if (HasSwitch(parameters, "AUTOMATION") || HasSwitch(parameters, "EMBEDDING"))
    return TStartMode::Automation;
  if (HasSwitch(parameters, "REGSERVER"))
    return TStartMode::Register;
  if (HasSwitch(parameters, "UNREGSERVER"))
    return TStartMode::Unregister;
  return TStartMode::StandAlone;
}

std::string UnknownParameter(const std::vector<std::string> &parameters) {
  for (const auto &p : parameters)
    if (!IsSwitch(p, "AUTOMATION") && !IsSwitch(p, "EMBEDDING") && !IsSwitch(p, "REGSERVER") &&
        !IsSwitch(p, "UNREGSERVER"))
      return p;
  return {};
}

// The library sits beside the program: "/opt/q/bin/srv" gives "/opt/q/bin/Quenlith.tlb", and a
// bare "srv" gives "./Quenlith.tlb".
std::string TypeLibraryPath(const std::string &programPath) {
  size_t slash = programPath.rfind('/');
  std::string folder = slash == std::string::npos ? "." : programPath.substr(0, slash);
  return folder + "/Quenlith.tlb";
}

bool RegisterServer(const std::string &programPath, std::string &error) {
  const TTypeLibDecl &lib = QuenlithTypeLib();
  const std::string clsid = ql::GuidToString(lib.ClassId);
  const std::string libid = ql::GuidToString(lib.LibId);
  const std::string version =
      std::to_string(lib.MajorVersion) + "." + std::to_string(lib.MinorVersion);
  const std::string tlb = TypeLibraryPath(programPath);
  // When the file cannot be written, no key is touched.
  if (!WriteTypeLibrary(tlb, error))
    return false;
  const std::string classKey = "CLSID\\" + clsid;
  // The command is the quoted Windows path, so spaces in it survive.
  const std::string command = "\"" + ql::ToWindowsPath(programPath) + "\"";
  // The && chain stops at the first key that fails, and error keeps that key's reason; keys
  // already written stay.
  bool ok = SetClassesValue(classKey, "", lib.ClassHelp, error) &&
            SetClassesValue(classKey + "\\LocalServer32", "", command, error) &&
            SetClassesValue(classKey + "\\ProgID", "", QLServerProgID, error) &&
            SetClassesValue(classKey + "\\TypeLib", "", libid, error) &&
            SetClassesValue(classKey + "\\Version", "", version, error) &&
            SetClassesValue(QLServerProgID, "", lib.ClassHelp, error) &&
            SetClassesValue(std::string(QLServerProgID) + "\\CLSID", "", clsid, error) &&
            SetClassesValue("TypeLib\\" + libid + "\\" + version, "", lib.Help, error) &&
            SetClassesValue("TypeLib\\" + libid + "\\" + version + "\\0\\win32", "",
                            ql::ToWindowsPath(tlb), error) &&
            SetClassesValue("TypeLib\\" + libid + "\\" + version + "\\FLAGS", "", "0", error);
  for (const TInterfaceDecl *d : {lib.Server, lib.Events}) {
    const std::string key = "Interface\\" + ql::GuidToString(d->Iid);
    // With ok already false, no further key is written, so error keeps the first reason.
    ok = ok && SetClassesValue(key, "", d->Name, error) &&
         SetClassesValue(key + "\\ProxyStubClsid32", "", AutomationProxy, error) &&
         SetClassesValue(key + "\\TypeLib", "", libid, error) &&
         SetClassesValue(key + "\\TypeLib", "Version", version, error);
  }
  return ok;
}

// All five trees are tried even after a failure, and a tree already gone counts as done; error
// keeps the last failure's reason.
bool UnregisterServer(std::string &error) {
  const TTypeLibDecl &lib = QuenlithTypeLib();
  const std::vector<std::string> keys = {"CLSID\\" + ql::GuidToString(lib.ClassId), QLServerProgID,
                                         "TypeLib\\" + ql::GuidToString(lib.LibId),
                                         "Interface\\" + ql::GuidToString(lib.Server->Iid),
                                         "Interface\\" + ql::GuidToString(lib.Events->Iid)};
  bool ok = true;
  for (const auto &key : keys) {
    LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
      error = "HKEY_CLASSES_ROOT\\" + key + ": " + SysErrorMessage(DWORD(rc));
      ok = false;
    }
  }
  return ok;
}

int RunServer(TStartMode mode) {
  // REGCLS_MULTIPLEUSE lets this one factory serve every client until it is revoked after the
  // loop.
  static TQLServerFactory factory;
  DWORD cookie = 0;
  HRESULT hr = CoRegisterClassObject(CLASS_QLServer, &factory, CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie);
  if (FAILED(hr)) {
    ql::ComPtr<IErrorInfo> info;
    // The reason is the number unless error information with a description is available.
    std::string reason = "error " + std::to_string(hr);
    if (GetErrorInfo(0, info.out()) == S_OK && info) {
      ql::TBStr d;
      info->GetDescription(d.out());
      reason = d.ansi();
    }
    std::fprintf(stderr, "Quenlith: cannot offer the class %s: %s\n", QLServerProgID,
                 reason.c_str());
    return 1;
  }
  // In automation mode, the last release posts WM_QUIT, and a timer posts it after a minute when
  // no object was made.
  if (mode == TStartMode::Automation) {
    SetLastReleaseHandler(&QuitOnLastRelease);
    // With no window, the timer's callback runs through DispatchMessageA in the loop below.
    SetTimer(nullptr, 0, FirstObjectTimeout, &QuitWithoutObject);
  } else {
    // Started by hand it serves until it is ended: its own hold on the
    // process keeps the class offered when the last client has gone.
    CoAddRefServerProcess();
  }
  // The hidden main form: a window of the thread that is never shown.
  HWND mainForm = ql::CreateMessageWindow(nullptr);
  MSG msg;
  // GetMessageA returns 0 on WM_QUIT and -1 on error; either one ends the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0)
    DispatchMessageA(&msg);
  ql::DestroyMessageWindow(mainForm);
  CoRevokeClassObject(cookie);
  return 0;
}
