// Renders every printed corpus page the way a conversion does (both
// passes, text layout, pictures saved as JPEG) and reports the time per
// page and the peak memory of the process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "engine/conversion/PageRenderer.h"
#include "platform/fs/HostPath.h"
#include "platform/vcl/Classes.h"

namespace {

std::vector<std::string> CorpusPages() {
  std::vector<std::string> pages;
  const std::filesystem::path dir =
      std::filesystem::path(QL_SOURCE_DIR) / ".." / "shared" / "corpus" / "emf" / "printed";
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file())
      pages.push_back(e.path().string());
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string ScratchFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/ql-bench-render-XXXXXX";
    const char *made = mkdtemp(pattern);
    std::string f = made ? made : "/tmp";
    if (std::getenv("QL_MACHINE") == nullptr)
      setenv("QL_MACHINE", (f + "/machine").c_str(), 1);
    std::filesystem::create_directories(f + "/out");
    return f;
  }();
  return folder;
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void RenderOne(benchmark::State &state, const std::string &page) {
  const std::string out = ql::ToWindowsPath(ScratchFolder() + "/out") + "\\";
  const std::string file = ql::ToWindowsPath(page);
  TRenderOptions options;
  options.ImageType = 1;
  options.JPEGQuality = -1;
  for (auto _ : state) {
    TStringList body;
    TStringList styles;
    RECT crop{};
    std::string heading;
    int32_t result = 0;
    POINT extent{};
    RenderPage(&body, &styles, 1, "Bench", file, out, 0, 0, false, crop, nullptr, heading, false,
               options, true, 1, false, "page", ".htm", 0, 1, "", "", result, extent);
    benchmark::DoNotOptimize(result);
    if (result != 0)
      state.SkipWithError("page did not render");
  }
  state.counters["peak_MB"] = PeakMegabytes();
}

const bool registered = [] {
  for (const std::string &page : CorpusPages())
    benchmark::RegisterBenchmark(
        ("RenderPage/" + std::filesystem::path(page).filename().string()).c_str(),
        [page](benchmark::State &s) { RenderOne(s, page); })
        ->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace

BENCHMARK_MAIN();
