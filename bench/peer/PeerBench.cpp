// The whole road against the tool a user would pick for the same job: a
// document of 1, 5, 20 and 200 printed pages (text lines in three fonts and
// sizes, a rule and a filled box a page, recorded at 300 dpi on A4 with the
// project's own recording DC) is printed with qlprint and converted with
// qlconvert's default options, and the same pages, turned into one PDF by
// LibreOffice and pdfunite, are converted by `pdftohtml -c`. Each side runs
// as a child process; reported: wall time, pages per second, the child's
// CPU time and peak memory, min/median/mean over repetitions. Needs
// pdftohtml and pdfunite (poppler-utils) and soffice (LibreOffice); installs
// nothing. For one core:
//   taskset -c 0 bench/peer/bench_peer
// With QL_BENCH_KEEP set, the documents and their machine folders stay in
// the scratch folder it names on standard error, to be profiled.
#include "bench/support/ChildProcess.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/Gdi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path &Scratch() {
  static const fs::path folder = [] {
    char pattern[] = "/tmp/ql-bench-peer-XXXXXX";
    const char *made = mkdtemp(pattern);
    return fs::path(made ? made : "/tmp/ql-bench-peer");
  }();
  return folder;
}

bool Have(const char *program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// One page of printed text, as a word processor prints it at 300 dpi.
void WritePage(const fs::path &file, int number) {
  HDC ref = ql::CreateDeviceDc(SIZE{2480, 3508}, SIZE{210, 297});
  RECT frame{0, 0, 21000, 29700};
  HDC dc = CreateEnhMetaFileA(ref, file.c_str(), &frame, nullptr);
  DeleteDC(ref);
  struct Face {
    const char *name;
    int height;
  } faces[] = {{"Times New Roman", -50}, {"Arial", -42}, {"Courier New", -42}};
  SetBkMode(dc, TRANSPARENT);
  int y = 300;
  for (int line = 0; line < 48 && y < 3300; ++line) {
    const Face &f = faces[line % 7 == 0 ? 1 : line % 11 == 0 ? 2 : 0];
    HFONT font = CreateFontA(f.height, 0, 0, 0, line % 7 == 0 ? FW_BOLD : FW_NORMAL, 0, 0, 0,
                             ANSI_CHARSET, 0, 0, 0, 0, f.name);
    HGDIOBJ old = SelectObject(dc, font);
    const std::string text = "Page " + std::to_string(number) + ", line " +
                             std::to_string(line + 1) +
                             ": the quick brown fox jumps over the lazy dog, again and again.";
    TextOutA(dc, 300, y, text.c_str(), int(text.size()));
    SelectObject(dc, old);
    DeleteObject(font);
    y += 62;
  }
  MoveToEx(dc, 300, 250, nullptr);
  LineTo(dc, 2180, 250);
  HBRUSH grey = CreateSolidBrush(RGB(200, 210, 230));
  RECT box{1700, 3350, 2180, 3450};
  FillRect(dc, &box, grey);
  DeleteObject(grey);
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

struct Document {
  fs::path machine, spool, out, pdf;
  int pages = 0;
  std::string fault; // empty when ready
};

// The document of that many pages, printed into a job and made a PDF.
Document &Prepared(int pages) {
  static std::map<int, Document> made;
  auto it = made.find(pages);
  if (it != made.end())
    return it->second;
  Document &d = made[pages];
  const fs::path root = Scratch() / ("doc" + std::to_string(pages));
  d.machine = root / "machine";
  d.spool = root / "product" / "Spool";
  d.out = root / "out";
  d.pdf = root / "document.pdf";
  d.pages = pages;
  fs::create_directories(d.machine);
  fs::create_directories(d.spool);
  fs::create_directories(root / "pages");
  std::vector<std::string> print = {QL_QLPRINT, "-P", "Quenlith"}, unite = {"/usr/bin/pdfunite"};
  for (int p = 1; p <= pages; ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "page%04d.emf", p);
    WritePage(root / "pages" / name, p);
    print.push_back((root / "pages" / name).string());
  }
  const std::string productKey = "HKLM\\SOFTWARE\\Orvane Software\\Brontal2";
  std::string product = "Z:" + (root / "product").string();
  std::replace(product.begin(), product.end(), '/', '\\');
  d.fault = "the product key could not be written";
  if (bench::Spawn(
          {QL_QLREG, "add", productKey, "/v", "Root", "/t", "REG_SZ", "/d", product + "\\", "/f"},
          d.machine) != 0)
    return d;
  d.fault = "the printer could not be added";
  if (bench::Spawn({QL_QLPRINT, "--add-printer", "Quenlith", "--spool-folder", d.spool.string()},
                   d.machine) != 0)
    return d;
  d.fault = "the pages could not be printed";
  if (bench::Spawn(print, d.machine) != 0)
    return d;
  d.fault = "LibreOffice could not make PDF pages";
  // The same pages as one PDF.
  const std::string convert = "cd '" + (root / "pages").string() +
                              "' && soffice --headless --convert-to pdf *.emf >/dev/null 2>&1";
  if (std::system(convert.c_str()) != 0)
    return d;
  for (int p = 1; p <= pages; ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "page%04d.pdf", p);
    unite.push_back((root / "pages" / name).string());
  }
  unite.push_back(d.pdf.string());
  d.fault = "pdfunite could not join the PDF pages";
  if (pages == 1)
    fs::copy_file(unite[1], d.pdf); // nothing to join
  else if (bench::Spawn(unite, d.machine) != 0)
    return d;
  // The first conversion turns the spool file into a job; the timed ones
  // convert that job again.
  fs::create_directories(d.out);
  d.fault = bench::Spawn({QL_CONVERT, d.out.string()}, d.machine) == 0 ? "" : "qlconvert failed";
  return d;
}

void Run(benchmark::State &state, int pages, bool peer) {
  Document &d = Prepared(pages);
  if (!d.fault.empty()) {
    state.SkipWithError(d.fault.c_str());
    return;
  }
  long peak = 0;
  double cpu = 0;
  for (auto _ : state) {
    fs::remove_all(d.out);
    fs::create_directories(d.out);
    bench::ChildUsage used;
    const auto start = std::chrono::steady_clock::now();
    const int rc = peer ? bench::Spawn({"/usr/bin/pdftohtml", "-c", "-q", d.pdf.string(),
                                        (d.out / "page").string()},
                                       d.machine, &used)
                        : bench::Spawn({QL_CONVERT, d.out.string()}, d.machine, &used);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (rc != 0) {
      state.SkipWithError("the conversion failed");
      return;
    }
    peak = std::max(peak, used.peakKb);
    cpu += used.cpuSeconds;
  }
  state.counters["pages_per_s"] =
      benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
  state.counters["peak_MB"] = double(peak) / 1024.0;
}

double Min(const std::vector<double> &v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void RegisterAll() {
  if (!Have("pdftohtml") || !Have("pdfunite") || !Have("soffice")) {
    std::fprintf(stderr, "bench_peer: needs pdftohtml and pdfunite (poppler-utils) and soffice\n");
    return;
  }
  for (int pages : {1, 5, 20, 200})
    for (bool peer : {false, true})
      benchmark::RegisterBenchmark(
          ((peer ? "pdftohtml/" : "Quenlith/") + std::to_string(pages) + "pages").c_str(),
          [pages, peer](benchmark::State &st) { Run(st, pages, peer); })
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1)
          ->Repetitions(pages >= 200 ? 3 : 7)
          ->ComputeStatistics("min", Min)
          ->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char **argv) {
  // The recording DC measures text through the platform's machine folder.
  setenv("QL_MACHINE", (Scratch() / "recorder").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (std::getenv("QL_BENCH_KEEP")) {
    std::fprintf(stderr, "bench_peer: documents kept in %s\n", Scratch().c_str());
    return 0;
  }
  fs::remove_all(Scratch());
  return 0;
}
