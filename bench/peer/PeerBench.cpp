// The whole road against the tool a user would pick for the same job: a
// document of 1, 5, 20 and 200 printed pages (text lines in three fonts and
// sizes, a rule and a filled box a page, recorded at 300 dpi on A4 with the
// project's own recording DC) is printed with qlprint and converted with
// qlconvert's default options, and the same pages, turned into one PDF by
// LibreOffice and pdfunite, are converted by `pdftohtml -c`. Each side runs
// as a child process, the two in turn; reported: each side's median wall
// time, its mean CPU time and peak memory, and the ratio of the CPU times.
// The product folder has its navigation pictures, as a user's has. Needs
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
  // The navigation pictures the web pages show, as a product folder has them.
  fs::copy(QL_IMAGES, root / "product" / "Images", fs::copy_options::recursive);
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

struct Side {
  std::vector<double> wall;
  double cpu = 0;
  long peak = 0;
};

double Median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One conversion of the document by one side; false when it failed.
bool Convert(const Document &d, bool peer, Side &side) {
  fs::remove_all(d.out);
  fs::create_directories(d.out);
  bench::ChildUsage used;
  const auto start = std::chrono::steady_clock::now();
  const int rc = peer ? bench::Spawn({"/usr/bin/pdftohtml", "-c", "-q", d.pdf.string(),
                                      (d.out / "page").string()},
                                     d.machine, &used)
                      : bench::Spawn({QL_CONVERT, d.out.string()}, d.machine, &used);
  side.wall.push_back(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  side.peak = std::max(side.peak, used.peakKb);
  side.cpu += used.cpuSeconds;
  return rc == 0;
}

// Both sides in turn, each round starting with the other one, so that a
// change of the machine's load falls on both alike.
void Run(benchmark::State &state, int pages, int rounds) {
  Document &d = Prepared(pages);
  if (!d.fault.empty()) {
    state.SkipWithError(d.fault.c_str());
    return;
  }
  Side ours, peer;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
      for (bool second : {false, true}) {
        const bool isPeer = (round % 2 == 1) != second;
        if (!Convert(d, isPeer, isPeer ? peer : ours)) {
          state.SkipWithError(isPeer ? "pdftohtml failed" : "qlconvert failed");
          return;
        }
      }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const double runs = double(ours.wall.size());
  state.counters["ql_ms"] = Median(ours.wall) * 1000;
  state.counters["peer_ms"] = Median(peer.wall) * 1000;
  state.counters["ql_pages_per_s"] = pages / Median(ours.wall);
  state.counters["ql_cpu_ms"] = ours.cpu * 1000 / runs;
  state.counters["peer_cpu_ms"] = peer.cpu * 1000 / runs;
  state.counters["cpu_ratio"] = peer.cpu > 0 ? ours.cpu / peer.cpu : 0;
  state.counters["ql_peak_MB"] = double(ours.peak) / 1024.0;
  state.counters["peer_peak_MB"] = double(peer.peak) / 1024.0;
}

void RegisterAll() {
  if (!Have("pdftohtml") || !Have("pdfunite") || !Have("soffice")) {
    std::fprintf(stderr, "bench_peer: needs pdftohtml and pdfunite (poppler-utils) and soffice\n");
    return;
  }
  for (int pages : {1, 5, 20, 200}) {
    const int rounds = pages >= 200 ? 3 : 7;
    benchmark::RegisterBenchmark(("QuenlithVsPdftohtml/" + std::to_string(pages) + "pages").c_str(),
                                 [pages, rounds](benchmark::State &st) { Run(st, pages, rounds); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  }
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
