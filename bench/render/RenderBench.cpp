// Renders every printed corpus page the way a conversion with the default
// options does: the crop pass over the page, then both passes with crop,
// text layout and pictures of the automatic type (colour reduction, GIF
// measuring, PNG or JPEG writing). Reports the time per page and the peak
// memory of that page alone; the crop pass is also timed on its own, with
// its bitmap kept from page to page as in a job of many pages. The heap is
// set up as qlconvert sets it; the scratch folder goes at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ConversionOptions.h"
#include "engine/conversion/CropPass.h"
#include "engine/conversion/PageRenderer.h"
#include "platform/base/HeapSettings.h"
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

// The process's peak resident memory starts again from its current size,
// so that each benchmark reports its own peak.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

// The options of a conversion with the default options.
TConvertOptions DefaultOptions() {
  TConversionOptions o;
  SetDefaultOptions(o);
  TConvertOptions c;
  CopyConversionOptions(o, c);
  return c;
}

void RenderOne(benchmark::State &state, const std::string &page) {
  const std::string out = ql::ToWindowsPath(ScratchFolder() + "/out") + "\\";
  const std::string file = ql::ToWindowsPath(page);
  TConvertOptions options = DefaultOptions();
  options.FlatFolderStructure = true;
  options.HtmlFilename = "page";
  options.HtmlExtension = ".htm";
  options.AddFrames = false;
  options.NewWebPageEvery = 1;
  options.BuildTableOfContents = 1;
  ResetPeak();
  for (auto _ : state) {
    TStringList body;
    TStringList styles;
    RECT crop{-1, -1, -1, -1};
    // The crop pass of a one-page job: its bitmap is gone before the page
    // is rendered.
    if (options.CropPages)
      TCropPass().AddPage(file, crop);
    else
      crop = RECT{0, 0, 0, 0};
    TPageRequest request;
    request.Body = &body;
    request.StylesOut = &styles;
    request.Page = 1;
    request.FolderName = "Bench";
    request.PageFile = file;
    request.DocFolderPath = out;
    request.CropRect = crop;
    request.Options = &options;
    TPageResult result;
    RenderPage(request, result);
    benchmark::DoNotOptimize(result.Code);
    if (result.Code != PageRendered)
      state.SkipWithError("page did not render");
  }
  state.counters["peak_MB"] = PeakMegabytes();
}

void CropPassOne(benchmark::State &state, const std::string &page) {
  const std::string file = ql::ToWindowsPath(page);
  TCropPass cropPass;
  ResetPeak();
  for (auto _ : state) {
    RECT crop{-1, -1, -1, -1};
    cropPass.AddPage(file, crop);
    benchmark::DoNotOptimize(crop);
  }
  state.counters["peak_MB"] = PeakMegabytes();
}

const bool registered = [] {
  for (const std::string &page : CorpusPages()) {
    const std::string name = std::filesystem::path(page).filename().string();
    benchmark::RegisterBenchmark(("RenderPage/" + name).c_str(),
                                 [page](benchmark::State &s) { RenderOne(s, page); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("CropPass/" + name).c_str(),
                                 [page](benchmark::State &s) { CropPassOne(s, page); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

} // namespace

int main(int argc, char **argv) {
  ql::KeepFreedHeapMemory(); // as qlconvert, whose pages these are
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (ScratchFolder() != "/tmp") // a folder of its own was made
    std::filesystem::remove_all(ScratchFolder(), ignored);
  return 0;
}
