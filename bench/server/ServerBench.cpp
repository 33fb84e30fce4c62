// Round trips to the automation server (a property read, a method with a
// string result), the cold start from object creation to the first answer
// when no server runs, and a 10-page conversion through the server against
// the same job converted by qlconvert, as users run the two, the two in
// turn. Then the property read and the conversion of one client while other
// clients are at work (30 converting at once, one nesting calls to the
// limit, one not reading its answers); max_ms is the slowest answer seen.
// For one core pair:
//   taskset -c 0,1 bench/server/bench_server
#include "bench/server/DispatchCall.h"
#include "bench/server/Neighbours.h"
#include "bench/support/ChildProcess.h"
#include "common/QLServerTypeLib.h"
#include "common/UGlobal.h"
#include "engine/jobstore/JobStoreExports.h"
#include "platform/com/ComCore.h"
#include "platform/com/ComServer.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace {

int Run(std::vector<std::string> args) {
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A machine with the server registered, a product folder and one job of
// the sample document.
struct TMachine {
  fs::path root, product, out;
  std::string job;
  bool ok = false;
  TMachine() {
    char pattern[] = "/tmp/ql-bench-server-XXXXXX";
    root = mkdtemp(pattern);
    product = root / "product";
    out = root / "out";
    setenv("QL_MACHINE", (root / "machine").c_str(), 1);
    fs::create_directories(product / "Spool");
    fs::create_directories(product / "Images");
    fs::create_directories(out);
    for (const auto &e : fs::directory_iterator(QL_IMAGES))
      fs::copy_file(e.path(), product / "Images" / e.path().filename());
    HKEY key = nullptr;
    RegCreateKeyA(HKEY_LOCAL_MACHINE, RootFolderKey, &key);
    const std::string value = ql::ToWindowsPath(product.string()) + "\\";
    RegSetValueExA(key, "Root", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                   DWORD(value.size() + 1));
    RegCloseKey(key);
    ok = Run({QL_SERVER_PROGRAM, "-RegServer"}) == 0 &&
         Run({QL_PRINT_SAMPLE, "--pages", "10"}) == 0 && ScanForPrintedJobs() == 1;
    char list[4096] = {0};
    GetPrintedJobs(list, sizeof list);
    job = std::string(list).substr(0, std::string(list).find("\r\n"));
  }
  ~TMachine() { fs::remove_all(root); }
};

TMachine &Machine() {
  static TMachine machine;
  return machine;
}

ql::ComPtr<IDispatch> Create() {
  ql::ComPtr<IDispatch> object;
  CoCreateInstance(CLASS_QLServer, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.outVoid());
  return object;
}

void PropertyRead(benchmark::State &state) {
  auto object = Create();
  if (!object)
    return state.SkipWithError("no server object");
  for (auto _ : state) {
    ql::TVariant v;
    if (FAILED(bench::Invoke(object.get(), 0x0B, DISPATCH_PROPERTYGET, {}, &v)))
      return state.SkipWithError("call failed");
  }
  state.counters["calls_per_s"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void MethodWithString(benchmark::State &state) {
  auto object = Create();
  if (!object)
    return state.SkipWithError("no server object");
  for (auto _ : state) {
    ql::TVariant v;
    if (FAILED(bench::Invoke(object.get(), 0x0A, DISPATCH_METHOD, {bench::Long(300)}, &v)) ||
        v.vt != VT_BSTR)
      return state.SkipWithError("call failed");
  }
  state.counters["calls_per_s"] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// From object creation with no server running to the first answer.
void ColdStart(benchmark::State &state) {
  for (auto _ : state) {
    auto object = Create();
    ql::TVariant v;
    if (!object || FAILED(bench::Invoke(object.get(), 0x0B, DISPATCH_PROPERTYGET, {}, &v)))
      return state.SkipWithError("no server object");
    state.PauseTiming();
    object.reset();
    // The server ends after the last release; wait until its socket is gone.
    while (fs::exists(ql::ServerEndpoint(CLASS_QLServer)))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state.ResumeTiming();
  }
}

void SetOutputFolder(IDispatch *object) {
  bench::Invoke(object, 0x15, DISPATCH_PROPERTYPUT,
                {bench::Text(ql::ToWindowsPath(Machine().out.string()) + "\\")}, nullptr);
}

// The ten pages converted by `qlconvert OUT`, as a user runs it, and
// through the server's ConvertPrintedJobToHTML, the two in turn; each
// side's median time and the server's time over qlconvert's.
void ConvertQlconvertAndServer(benchmark::State &state) {
  auto object = Create();
  if (!object)
    return state.SkipWithError("no server object");
  const fs::path toolOut = Machine().root / "tool-out";
  SetOutputFolder(object.get());
  const auto throughServer = [&] {
    ql::TVariant result;
    HRESULT hr = bench::Invoke(object.get(), 0x05, DISPATCH_METHOD,
                               {bench::Text(Machine().job), bench::Long(0), bench::Long(0)},
                               &result);
    return SUCCEEDED(hr) && result.iVal == 0;
  };
  const auto withQlconvert = [&] {
    return bench::Spawn({QL_CONVERT, toolOut.string()}, Machine().root / "machine") == 0;
  };
  std::vector<double> tool, server;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 10; ++round)
      for (bool second : {false, true}) {
        const bool isServer = (round % 2 == 1) != second;
        const auto began = std::chrono::steady_clock::now();
        if (!(isServer ? throughServer() : withQlconvert()))
          return state.SkipWithError("conversion failed");
        (isServer ? server : tool)
            .push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - began)
                           .count());
      }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["qlconvert_ms"] = median(tool) * 1000;
  state.counters["server_ms"] = median(server) * 1000;
  state.counters["server_over_qlconvert"] = median(tool) > 0 ? median(server) / median(tool) : 0;
}

std::string ThisProgram() {
  char path[PATH_MAX] = {0};
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

// One client's calls while neighbours of the kind use the same server.
void WithNeighbours(benchmark::State &state, bench::TNeighbours::TKind kind, bool convert) {
  auto object = Create();
  if (!object)
    return state.SkipWithError("no server object");
  SetOutputFolder(object.get());
  bench::TNeighbours neighbours(kind, ThisProgram(), Machine().job,
                                (Machine().out / "neighbours").string());
  if (!neighbours.Ready())
    return state.SkipWithError("the neighbours are not in place");
  if (kind == bench::TNeighbours::Converting30)
    std::this_thread::sleep_for(std::chrono::seconds(1)); // all of them at work
  double slowest = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ql::TVariant result;
    HRESULT hr = S_OK;
    if (convert) {
      hr = bench::Invoke(object.get(), 0x05, DISPATCH_METHOD,
                         {bench::Text(Machine().job), bench::Long(0), bench::Long(0)}, &result);
    } else {
      hr = bench::Invoke(object.get(), 0x0B, DISPATCH_PROPERTYGET, {}, &result);
    }
    if (FAILED(hr))
      return state.SkipWithError("call failed");
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
  }
  state.counters["max_ms"] = slowest;
}

} // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], bench::ConvertingClientSwitch) == 0)
    return bench::RunConvertingClient(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (!Machine().ok) {
    std::fprintf(stderr, "bench_server: cannot set up the machine (server, printed job)\n");
    return 1;
  }
  benchmark::RegisterBenchmark("RoundTrip/PropertyRead", PropertyRead)->UseRealTime();
  benchmark::RegisterBenchmark("RoundTrip/MethodWithString", MethodWithString)->UseRealTime();
  benchmark::RegisterBenchmark("ColdStart/FirstAnswer", ColdStart)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Convert10/QlconvertAndServer", ConvertQlconvertAndServer)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
  using TKind = bench::TNeighbours::TKind;
  for (TKind kind : {TKind::None, TKind::Converting30, TKind::NestedToTheLimit, TKind::Stalled}) {
    const std::string name = bench::TNeighbours::Name(kind);
    benchmark::RegisterBenchmark(
        ("Neighbours/PropertyRead/" + name).c_str(),
        [kind](benchmark::State &state) { WithNeighbours(state, kind, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(
        ("Neighbours/Convert10/" + name).c_str(),
        [kind](benchmark::State &state) { WithNeighbours(state, kind, true); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
