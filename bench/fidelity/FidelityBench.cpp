// How faithfully printed pages come out as web pages. Each page of the page
// size set (reference devices of 81 to 1200 dpi, three map modes, A4,
// Letter, landscape, far-off and flipped frames) is printed with qlprint,
// scanned and converted with the default options but the page decorations
// (no frames, navigation, border or cropping), and the web page is shot in
// headless Chromium at its own size. The shot is compared with the source
// metafile played at the same size: similarity is the share of inked
// pixels of either picture that have ink of the other within a pixel.
// Reported per page and as the mean ("similarity" counter). Needs Chromium;
// installs nothing. Then the real metafiles of the shared corpus (when it
// is there), each printed with qlprint on its own: the spooled page played
// at the source's size at 300 dpi against the source played at that size.
//   bench/fidelity/bench_fidelity
#include "bench/support/BenchMachine.h"
#include "bench/support/PageCompare.h"
#include "common/QLServerLocal.h"
#include "common/UGlobal.h"
#include "engine/conversion/ConversionExport.h"
#include "engine/jobstore/JobStoreExports.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/fs/HostPath.h"
#include "platform/gdi/Gdi.h"
#include "platform/registry/WinRegistry.h"
#include "tests/fixtures/PageSizeSet.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace pagecompare;

// A metafile played onto a white picture of that size, filling it or into
// the rectangle given.
Picture Play(HENHMETAFILE emf, int width, int height, const RECT *into = nullptr) {
  auto bitmap = std::make_unique<GdiBitmap>();
  ql::AllocateBitmap(*bitmap, width, height, 24);
  std::fill(bitmap->bits.begin(), bitmap->bits.end(), 0xFF);
  GdiBitmap *bits = bitmap.get();
  HBITMAP handle = GdiRegister(std::move(bitmap));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, handle);
  RECT all{0, 0, width, height};
  PlayEnhMetaFile(dc, emf, into ? into : &all);
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const BYTE *s = bits->row(y) + 3 * x;
      unsigned char *d = &p.rgb[(size_t(y) * width + x) * 3];
      d[0] = s[2], d[1] = s[1], d[2] = s[0];
    }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(handle);
  return p;
}

int Run(const std::string &command) {
  return std::system(command.c_str());
}

struct Bench {
  fs::path work, product, out;
  std::vector<fs::path> pages; // the web page of each page of the set, in order
  bool ok = false;
  std::string why;
};

Bench &Prepared() {
  static Bench b = [] {
    Bench s;
    const bench::BenchMachine machine = bench::MakeBenchMachine("fidelity", QL_QLPRINT);
    s.work = machine.work;
    s.product = machine.product;
    s.out = s.work / "out";
    if (!machine.why.empty()) {
      s.why = machine.why;
      return s;
    }
    const std::string qlprint = std::string(QL_QLPRINT) + " ";
    std::string files;
    for (const fixtures::PageSpec &spec : fixtures::PageSizeSet()) {
      const fs::path file = s.work / (std::string(spec.name) + ".emf");
      DeleteEnhMetaFile(fixtures::MakePage(spec, file.c_str()));
      files += " " + file.string();
    }
    if (Run(qlprint + "-P Quenlith" + files + " >/dev/null") != 0) {
      s.why = "qlprint failed";
      return s;
    }
    ScanForPrintedJobs();
    const std::string job = GetSpoolFolder() + "1.dat";
    TLocalQLServer *server = new TLocalQLServer;
    TConversionOptions o = server->Options;
    fs::create_directories(s.out);
    SetShortText(o.OutputFolder, ql::ToWindowsPath(s.out.string()) + "\\");
    SetShortText(o.PrintedJobName, job);
    SetShortText(o.DocumentName, "Sizes");
    o.PageCount = std::int16_t(fixtures::PageSizeSet().size());
    o.AddFrames = o.CropPages = o.AddNavBarTop = o.AddNavBarBottom = o.AddHomeLink = 0;
    o.AddLogo = o.AddPageNumbers = o.AddBorder = 0;
    o.BuildTableOfContents = 0;
    o.NewWebPageEvery = 1;
    const int result = ConvertPrintedJobToHTML(o, -1, -1, nullptr, server);
    server->Release();
    if (result != 0) {
      s.why = "conversion failed with result code " + std::to_string(result);
      return s;
    }
    // The first web page is the document's index page.
    for (auto &doc : fs::directory_iterator(s.out))
      for (size_t w = 1;; ++w) {
        const fs::path page =
            doc.path() / (w == 1 ? "index.htm" : "index" + std::to_string(w) + ".htm");
        if (!fs::exists(page))
          break;
        s.pages.push_back(page);
      }
    if (s.pages.size() != fixtures::PageSizeSet().size()) {
      s.why = "the conversion made " + std::to_string(s.pages.size()) + " web pages";
      return s;
    }
    if (Run("command -v chromium >/dev/null 2>&1") != 0) {
      s.why = "chromium is not installed";
      return s;
    }
    s.ok = true;
    return s;
  }();
  return b;
}

std::map<std::string, double> &Scores() {
  static std::map<std::string, double> scores;
  return scores;
}

void BM_PageFidelity(benchmark::State &state, size_t index) {
  Bench &b = Prepared();
  if (!b.ok) {
    state.SkipWithError(b.why.c_str());
    return;
  }
  const fixtures::PageSpec &spec = fixtures::PageSizeSet()[index];
  const int width = int(std::lround(std::abs(spec.frame.right - spec.frame.left) * 96 / 2540.0));
  const int height = int(std::lround(std::abs(spec.frame.bottom - spec.frame.top) * 96 / 2540.0));
  double similarity = 0;
  for (auto _ : state) {
    const fs::path shot = b.work / (std::string(spec.name) + ".png");
    Picture web;
    if (!Shoot(b.pages[index], width + 32, height + 32, shot) || !ReadPng(shot, web)) {
      state.SkipWithError("no shot of the web page");
      return;
    }
    HENHMETAFILE source = fixtures::MakePage(spec);
    similarity = BestSimilarity(web, Play(source, width, height));
    DeleteEnhMetaFile(source);
  }
  state.counters["similarity"] = similarity;
  Scores()[spec.name] = similarity;
}

// The shared corpus's readable metafiles, by path from the project root.
std::vector<fs::path> CorpusMetafiles() {
  std::vector<fs::path> files;
  for (const char *folder : {"apps", "clipart", "printed"}) {
    const fs::path dir = fs::path(QL_SOURCE_DIR) / ".." / "shared" / "corpus" / "emf" / folder;
    if (!fs::is_directory(dir))
      continue;
    for (auto &e : fs::directory_iterator(dir))
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The first page of the job a scan makes of the spool folder's one spool file.
HENHMETAFILE ScannedPage(const std::string &spoolFolder) {
  ScanForPrintedJobs();
  TSpoolFile job;
  std::string page;
  for (auto &e : fs::directory_iterator(ql::ToHostPath(spoolFolder)))
    if (e.path().extension() == ".dat" && job.Open(ql::ToWindowsPath(e.path().string()))) {
      job.ExtractPage(1, true, page);
      break;
    }
  return page.empty() ? nullptr : GetEnhMetaFileA(page.c_str());
}

void BM_PrintedCorpus(benchmark::State &state, fs::path file) {
  Bench &b = Prepared();
  if (!b.ok && b.pages.empty()) {
    state.SkipWithError(b.why.c_str());
    return;
  }
  HENHMETAFILE source = GetEnhMetaFileA(file.c_str());
  ENHMETAHEADER h{};
  GetEnhMetaFileHeader(source, sizeof h, &h);
  // At the printer's resolution, which the printed page's text advances are
  // for; the source at its own size at the top left of the printed page.
  const RECT place{0, 0,
                   LONG(std::lround(std::abs(h.rclFrame.right - h.rclFrame.left) * 300 / 2540.0)),
                   LONG(std::lround(std::abs(h.rclFrame.bottom - h.rclFrame.top) * 300 / 2540.0))};
  double similarity = 0;
  for (auto _ : state) {
    const std::string spool = GetSpoolFolder();
    for (auto &e : fs::directory_iterator(ql::ToHostPath(spool)))
      fs::remove_all(e.path());
    const std::string print =
        std::string(QL_QLPRINT) + " -P Quenlith '" + file.string() + "' >/dev/null";
    HENHMETAFILE page = Run(print) == 0 ? ScannedPage(spool) : nullptr;
    ENHMETAHEADER ph{};
    if (page)
      GetEnhMetaFileHeader(page, sizeof ph, &ph);
    const int width = int(std::lround((ph.rclFrame.right - ph.rclFrame.left) * 300 / 2540.0));
    const int height = int(std::lround((ph.rclFrame.bottom - ph.rclFrame.top) * 300 / 2540.0));
    if (!page || width <= 0 || height <= 0 || width > 8000 || height > 8000) {
      state.SkipWithError("not printed");
      break;
    }
    // A page filled by a standard sheet is compared filled.
    const bool filled = std::abs(place.right - width) > 12 || std::abs(place.bottom - height) > 12;
    const Picture printed = Play(page, width, height);
    const Picture wanted = Play(source, width, height, filled ? nullptr : &place);
    similarity = Similarity(printed, wanted, 0, 0);
    if (const char *dump = std::getenv("QL_FIDELITY_DUMP")) {
      DeleteEnhMetaFile(CopyEnhMetaFileA(
          page, (std::string(dump) + "/" + file.stem().string() + ".printed.emf").c_str()));
      for (const auto &[pic, tag] :
           {std::pair{&printed, "printed"}, std::pair{&wanted, "source"}}) {
        std::ofstream ppm(std::string(dump) + "/" + file.stem().string() + "." + tag + ".ppm",
                          std::ios::binary);
        ppm << "P6 " << pic->width << " " << pic->height << " 255\n";
        ppm.write(reinterpret_cast<const char *>(pic->rgb.data()),
                  std::streamsize(pic->rgb.size()));
      }
    }
    DeleteEnhMetaFile(page);
  }
  DeleteEnhMetaFile(source);
  state.counters["similarity"] = similarity;
}

void BM_MeanFidelity(benchmark::State &state) {
  double sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (const auto &[name, score] : Scores())
      sum += score;
  }
  if (Scores().empty()) {
    state.SkipWithError("no page was measured");
    return;
  }
  state.counters["similarity"] = sum / double(Scores().size());
}

const bool registered = [] {
  for (size_t i = 0; i < fixtures::PageSizeSet().size(); ++i)
    benchmark::RegisterBenchmark(
        (std::string("PageFidelity/") + fixtures::PageSizeSet()[i].name).c_str(),
        [i](benchmark::State &state) { BM_PageFidelity(state, i); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MeanFidelity", BM_MeanFidelity)->Iterations(1);
  for (const fs::path &file : CorpusMetafiles())
    benchmark::RegisterBenchmark(("PrintedCorpus/" + file.filename().string()).c_str(),
                                 [file](benchmark::State &state) { BM_PrintedCorpus(state, file); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

} // namespace

BENCHMARK_MAIN();
