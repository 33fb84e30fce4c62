// Converts whole printed jobs with the default options (automatic picture
// type) and reports pages per second, the CPU time and the peak memory of
// the converting process; each case is repeated and reported as its min,
// median and mean. Jobs: the sample document printed with 10 and 50 pages (peak
// memory must stay flat in the number of pages) and every spool file of the
// shared corpus, and the program's start-up without any job. Each
// conversion runs the convert program in a child process, so that its peak
// memory is its own. For one core:
//   taskset -c 0 bench/convert/bench_convert
#include "bench/support/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::ChildUsage;
using bench::Spawn;

// One machine folder with a product folder and one printed job.
struct Setup {
  fs::path machine, product, out;
  int pages = 0;
};

std::string WindowsPath(const fs::path &p) {
  std::string s = "Z:" + p.string();
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

fs::path Scratch() {
  static const fs::path folder = [] {
    char pattern[] = "/tmp/ql-bench-convert-XXXXXX";
    const char *made = mkdtemp(pattern);
    return fs::path(made ? made : "/tmp/ql-bench-convert");
  }();
  return folder;
}

// A product folder whose spool folder holds one job: the sample printed
// with the given number of pages, or a copy of a spool file.
bool Prepare(Setup &s, const std::string &name, int samplePages, const fs::path &spoolFile) {
  s.machine = Scratch() / name / "machine";
  s.product = Scratch() / name / "product";
  s.out = Scratch() / name / "out";
  // The library may run a benchmark more than once: start from nothing, or
  // the jobs of the earlier runs would be converted too.
  fs::remove_all(Scratch() / name);
  fs::create_directories(s.machine);
  fs::create_directories(s.product / "Spool");
  fs::create_directories(s.product / "Images");
  for (const auto &e : fs::directory_iterator(QL_IMAGES))
    fs::copy_file(e.path(), s.product / "Images" / e.path().filename(),
                  fs::copy_options::overwrite_existing);
  if (Spawn({QL_QLREG, "add", "HKLM\\SOFTWARE\\Orvane Software\\Brontal2", "/v", "Root", "/t",
             "REG_SZ", "/d", WindowsPath(s.product) + "\\", "/f"},
            s.machine) != 0)
    return false;
  if (samplePages < 0) {
    // No job at all: what a run costs before its first page.
  } else if (samplePages > 0) {
    if (Spawn({QL_PRINT_SAMPLE, "--pages", std::to_string(samplePages)}, s.machine) != 0)
      return false;
    s.pages = samplePages;
  } else if (!spoolFile.empty()) {
    fs::copy_file(spoolFile, s.product / "Spool" / spoolFile.filename());
  }
  // The first run turns the spool file into a job; the timed runs convert it.
  fs::create_directories(s.out);
  return Spawn({QL_CONVERT, s.out.string()}, s.machine) == 0;
}

// Pages of the converted document: the web pages the first run wrote.
int CountPages(const fs::path &out) {
  int pages = 0;
  for (const auto &e : fs::recursive_directory_iterator(out)) {
    const std::string n = e.path().filename().string();
    pages += n.rfind("index", 0) == 0 && n != "index.htm" && e.path().extension() == ".htm";
  }
  return pages;
}

void Convert(benchmark::State &state, const std::string &name, int samplePages,
             const fs::path &spoolFile) {
  // Each case is printed once; its repetitions convert the same job.
  static std::map<std::string, Setup> prepared;
  auto it = prepared.find(name);
  if (it == prepared.end()) {
    Setup made;
    if (!Prepare(made, name, samplePages, spoolFile)) {
      state.SkipWithError("could not print or convert the job");
      return;
    }
    if (made.pages == 0)
      made.pages = CountPages(made.out);
    it = prepared.emplace(name, made).first;
  }
  const Setup &s = it->second;
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    fs::remove_all(s.out);
    fs::create_directories(s.out);
    ChildUsage used;
    const auto start = std::chrono::steady_clock::now();
    const int rc = Spawn({QL_CONVERT, s.out.string()}, s.machine, &used);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (rc != 0) {
      state.SkipWithError("conversion failed");
      return;
    }
    peak = std::max(peak, used.peakKb);
    cpu += used.cpuSeconds;
  }
  state.counters["pages"] = s.pages;
  state.counters["pages_per_s"] =
      benchmark::Counter(double(s.pages), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
  state.counters["peak_MB"] = double(peak) / 1024.0;
}

double Min(const std::vector<double> &v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Every case: single conversions, repeated, reported as min, median and mean.
void Register(const std::string &name, std::function<void(benchmark::State &)> run,
              int repetitions) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(run))
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(repetitions)
      ->ComputeStatistics("min", Min)
      ->ReportAggregatesOnly(true);
}

void RegisterAll() {
  // Start-up of the convert program with an empty spool folder, to set
  // against the per-job times below.
  Register(
      "Startup/no-jobs", [](benchmark::State &st) { Convert(st, "startup", -1, {}); }, 20);
  for (int pages : {1, 5, 10, 50, 200})
    Register(
        "Sample/" + std::to_string(pages) + "pages",
        [pages](benchmark::State &st) { Convert(st, "sample" + std::to_string(pages), pages, {}); },
        pages >= 50 ? 3 : 7);
  const fs::path corpus = fs::path(QL_SOURCE_DIR) / ".." / "shared" / "corpus" / "spool";
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto &e : fs::directory_iterator(corpus, ec))
    if (e.is_regular_file())
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path &f : files) {
    const std::string name = f.stem().string();
    Register(
        "Corpus/" + name, [name, f](benchmark::State &st) { Convert(st, name, 0, f); }, 5);
  }
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(Scratch());
  return 0;
}
