/*
 * Implements the helpers declared in the header. Programs are started with posix_spawn and reaped
 * with waitpid. The server processes of a machine folder are found by scanning /proc.
 * TRemoteServer wraps a late-bound IDispatch, and TEventSink with Advise connects a handler to its
 * events. ServerFixture registers the server before each test and kills any of its processes still
 * running afterwards. ConversionFixture builds on that with a product folder, a registry root that
 * points at it, and one printed three-page sample job. Every TRemoteServer getter and setter goes
 * through Invoke, which looks up the member's DISPID by name on each call.
 */
#include "tests/server/ServerClient.h"

#include "common/UGlobal.h"
#include "platform/base/WinNls.h"
#include "platform/fs/HostPath.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/registry/WinRegistry.h"
#include "tests/support/ProcessFile.h"

#include <filesystem>

#include <chrono>
#include <climits>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

int RunServerProgram(const std::vector<std::string> &parameters) {
  return RunProgram(QL_SERVER_PROGRAM, parameters);
}

// argv and envp point into the buffers of the local string vectors, which stay alive until
// posix_spawn returns. extraEnv is placed ahead of the inherited environment. The program path is
// used as given, with no PATH search.
pid_t StartProgram(const std::string &program, const std::vector<std::string> &parameters,
                   const std::string &extraEnv) {
  std::vector<std::string> words{program};
  words.insert(words.end(), parameters.begin(), parameters.end());
  std::vector<char *> argv;
  for (auto &w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  if (!extraEnv.empty())
    env.push_back(extraEnv);
  for (char **e = environ; *e; ++e)
    env.emplace_back(*e);
  std::vector<char *> envp;
  for (auto &e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
    return -1;
  return pid;
}

// Polls every 10 ms, so 10 seconds makes 1000 tries. If the program is still running after that,
// it is killed and reaped so that no zombie is left, and -2 is returned.
int WaitProgram(pid_t pid, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 100; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -2;
}

// Returns -1 both when the spawn fails and when a signal ends the program, so a caller cannot tell
// these two cases apart.
int RunProgram(const std::string &program, const std::vector<std::string> &parameters) {
  pid_t pid = StartProgram(program, parameters);
  if (pid < 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process counts when /proc/<pid>/exe resolves to the server program's real path and its
// environment holds exactly QL_MACHINE=<machine>. Entries such as "self" give atoi 0 and are
// skipped. If the program path cannot be resolved, the result is empty.
std::vector<int> ServerProcesses(const std::string &machine) {
  std::vector<int> pids;
  char wanted[PATH_MAX] = {0};
  if (!realpath(QL_SERVER_PROGRAM, wanted))
    return pids;
  DIR *proc = opendir("/proc");
  if (!proc)
    return pids;
  while (dirent *e = readdir(proc)) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0)
      continue;
    std::string base = std::string("/proc/") + e->d_name;
    char exe[PATH_MAX] = {0};
    // readlink does not add a terminator, so the length it returns is used to build the string,
    // and one byte is kept in reserve.
    ssize_t n = readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
    if (n <= 0 || std::string(exe, size_t(n)) != wanted)
      continue;
    std::istringstream env(ProcessFile(e->d_name, "environ"));
    std::string entry;
    while (std::getline(env, entry, '\0'))
      if (entry == "QL_MACHINE=" + machine) {
        // A zombie has no environment left; only live servers count here.
        pids.push_back(pid);
        break;
      }
  }
  closedir(proc);
  return pids;
}

// 500 polls 10 ms apart give about five seconds.
bool ServerEnds(const std::string &machine) {
  for (int i = 0; i < 500; ++i) {
    if (ServerProcesses(machine).empty())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// ProgID to CLSID to an out-of-process object. created_ keeps the first failing HRESULT, and
// object_ stays empty when either step fails.
TRemoteServer::TRemoteServer() {
  CLSID clsid{};
  std::u16string progId = ql::AnsiToWide(QLServerProgID);
  created_ = CLSIDFromProgID(progId.c_str(), &clsid);
  if (SUCCEEDED(created_))
    created_ =
        CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object_.outVoid());
}

// The HRESULT of GetIDsOfNames is ignored, so an unknown name gives DISPID_UNKNOWN. Invoke then
// passes that to the server, and the failure shows up in Invoke's result.
DISPID TRemoteServer::Id(const std::string &name) const {
  std::u16string wide = ql::AnsiToWide(name);
  LPOLESTR names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  object_->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  return id;
}

// Arguments are taken in declaration order. A property put must carry the named argument
// DISPID_PROPERTYPUT, or the dispatch call does not treat it as a put. After the call, each
// argument the vector owns is cleared; for example, the BSTR from TextArg is freed here.
// By-reference arguments point at the caller's storage and are left alone.
HRESULT TRemoteServer::Invoke(const std::string &name, WORD flags, std::vector<VARIANT> args,
                              VARIANT *result, EXCEPINFO *excep) const {
  DISPID put = DISPID_PROPERTYPUT;
  // Positional arguments travel last first.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS dp{reversed.empty() ? nullptr : reversed.data(),
                flags == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(reversed.size()),
                flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  HRESULT hr =
      object_->Invoke(Id(name), GUID_NULL, LOCALE_USER_DEFAULT, flags, &dp, result, excep, nullptr);
  for (auto &a : args)
    if (!(a.vt & VT_BYREF))
      VariantClear(&a);
  return hr;
}

// A failed get or a wrong type records a test failure instead of stopping the test, and the
// returned value is then meaningless.
LONG TRemoteServer::GetLong(const std::string &name) const {
  ql::TVariant v;
  EXPECT_EQ(Invoke(name, DISPATCH_PROPERTYGET, {}, &v), S_OK) << name;
  EXPECT_EQ(v.vt, VT_I4) << name;
  return v.lVal;
}

std::string TRemoteServer::GetText(const std::string &name) const {
  ql::TVariant v;
  EXPECT_EQ(Invoke(name, DISPATCH_PROPERTYGET, {}, &v), S_OK) << name;
  EXPECT_EQ(v.vt, VT_BSTR) << name;
  return ql::AnsiFromBStr(v.bstrVal);
}

HRESULT TRemoteServer::Put(const std::string &name, LONG value) const {
  return Invoke(name, DISPATCH_PROPERTYPUT, {LongArg(value)}, nullptr);
}

HRESULT TRemoteServer::Put(const std::string &name, const std::string &value) const {
  return Invoke(name, DISPATCH_PROPERTYPUT, {TextArg(value)}, nullptr);
}

VARIANT LongArg(LONG v) {
  VARIANT a;
  VariantInit(&a);
  a.vt = VT_I4;
  a.lVal = v;
  return a;
}

VARIANT TextArg(const std::string &v) {
  VARIANT a;
  VariantInit(&a);
  a.vt = VT_BSTR;
  a.bstrVal = ql::BStrFromAnsi(v);
  return a;
}

// Registers the server in the fresh machine. Each test that creates an object depends on this.
void ServerFixture::SetUp() {
  ASSERT_EQ(RunServerProgram({"-regserver"}), 0);
}

void ServerFixture::TearDown() {
  // Servers a test started by hand or left behind end with it.
  for (int pid : ServerProcesses(machine.path()))
    kill(pid, SIGKILL);
}

// All three accepted interfaces are answered with the same IDispatch pointer, and each successful
// query adds a reference.
HRESULT TEventSink::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID_IQLServerEvents)
    return E_NOINTERFACE;
  *ppv = static_cast<IDispatch *>(this);
  AddRef();
  return S_OK;
}

// Attach takes the sink's initial count of 1. A successful Advise gives the server its own
// reference, so the sink outlives this function when the local pointer releases it. The cookie is
// not kept, so the connection lasts as long as the object.
void Advise(const TRemoteServer &server, TEventSink::THandler handler) {
  auto sink = ql::ComPtr<TEventSink>::Attach(new TEventSink(std::move(handler)));
  ql::ComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(server.get()->QueryInterface(IID_IConnectionPointContainer, container.outVoid()), S_OK);
  ql::ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(DIID_IQLServerEvents, point.out()), S_OK);
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(sink.get(), &cookie), S_OK);
}

// The base SetUp must run first so that the server is registered before the registry root and the
// sample job are set up.
void ConversionFixture::SetUp() {
  ServerFixture::SetUp();
  namespace fs = std::filesystem;
  product = machine.scratch() + "/product";
  output = machine.scratch() + "/out";
  fs::create_directories(product + "/Spool");
  fs::create_directories(product + "/Images");
  fs::create_directories(output);
  for (const auto &e : fs::directory_iterator(QL_IMAGES_DIR))
    fs::copy_file(e.path(), product + "/Images/" + e.path().filename().string());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, RootFolderKey, &key), ERROR_SUCCESS);
  // The root is stored as a Windows path with a trailing backslash, and the size passed includes
  // the terminating NUL.
  const std::string root = ql::ToWindowsPath(product) + "\\";
  RegSetValueExA(key, "Root", 0, REG_SZ, reinterpret_cast<const BYTE *>(root.c_str()),
                 DWORD(root.size() + 1));
  RegCloseKey(key);
  outputText = ql::ToWindowsPath(output) + "\\";
  // Three pages make the single job that the tests expect, for example "progress 1/3".
  PrintSample(3);
}

void ConversionFixture::PrintSample(int pages) {
  ASSERT_EQ(RunProgram(QL_PRINT_SAMPLE, {"--pages", std::to_string(pages)}), 0);
}

void ConversionFixture::InstallPrograms() const {
  std::filesystem::create_directories(product + "/bin");
  std::filesystem::create_symlink(QLPRINT_PATH, product + "/bin/qlprint");
  std::filesystem::create_symlink(QLVIEW_PATH, product + "/bin/qlview");
}

// The frame is in the metafile's 0.01 mm units, so 21000 by 29700 is 210 by 297 mm. One filled
// rectangle keeps the page from being empty.
void ConversionFixture::Metafile(const std::string &host) {
  RECT frame{0, 0, 21000, 29700};
  HDC dc = CreateEnhMetaFileA(nullptr, host.c_str(), &frame, nullptr);
  PatBlt(dc, 10, 10, 100, 50, PATCOPY);
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}
