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
// at the source's size at 300 dpi against the source played at that size
// (PrintedCorpus); and the whole road (CorpusRoad): the printed job
// converted the same way and its web page shot at its size against the
// source played at that size (ink_f1: the F1 of the inked pixels' precision
// and recall within a pixel), and the share of the characters of the
// source's text records (blanks and glyph indices left out) that the web
// page's visible text holds (text_recall). A file whose text is all upright
// (no escapement or orientation, no world transform that turns or shears
// it) is marked upright; MeanCorpusRoad gives the means over all
// files and over the upright ones ("road_ink_f1", "road_text_recall",
// "road_text_recall_upright"). A file the road does not print or convert
// scores 0. With QL_FIDELITY_DUMP=DIR, the corpus files' pictures (and
// printed pages) are kept in DIR.
//   bench/fidelity/bench_fidelity
//   bench/fidelity/bench_fidelity --benchmark_filter='CorpusRoad'
#include "bench/support/BenchMachine.h"
#include "bench/support/PageCompare.h"
#include "bench/support/PageText.h"
#include "bench/support/PlainConversion.h"
#include "common/UGlobal.h"
#include "engine/jobstore/JobStoreExports.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/base/ByteView.h"
#include "platform/base/WinNls.h"
#include "platform/fs/HostPath.h"
#include "platform/gdi/Gdi.h"
#include "tests/fixtures/PageSizeSet.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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

// A length in hundredths of a millimetre in pixels at dpi dots an inch.
int Pixels(LONG hundredths, int dpi) {
  return int(std::lround(std::abs(hundredths) * dpi / 2540.0));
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
    const bench::PlainConversion web =
        bench::ConvertPlain(GetSpoolFolder() + "1.dat", s.out, "Sizes");
    if (web.result != 0) {
      s.why = "conversion failed with result code " + std::to_string(web.result);
      return s;
    }
    s.pages = web.pages;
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
  const int width = Pixels(spec.frame.right - spec.frame.left, 96);
  const int height = Pixels(spec.frame.bottom - spec.frame.top, 96);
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

// Prints a file with qlprint on its own into the emptied spool folder and
// scans it: the Windows path of the job made, or empty.
std::string PrintedJob(const fs::path &file) {
  const fs::path spool = ql::ToHostPath(GetSpoolFolder());
  for (auto &e : fs::directory_iterator(spool))
    fs::remove_all(e.path());
  if (Run(std::string(QL_QLPRINT) + " -P Quenlith '" + file.string() + "' >/dev/null") != 0)
    return {};
  ScanForPrintedJobs();
  for (auto &e : fs::directory_iterator(spool))
    if (e.path().extension() == ".dat")
      return ql::ToWindowsPath(e.path().string());
  return {};
}

// The first page of a job, or null.
HENHMETAFILE FirstPage(const std::string &job) {
  TSpoolFile spool;
  std::string page;
  if (!job.empty() && spool.Open(job))
    spool.ExtractPage(1, true, page);
  return page.empty() ? nullptr : GetEnhMetaFileA(page.c_str());
}

// The frame of a job's first page; empty when there is none.
RECTL PrintedFrame(const std::string &job) {
  HENHMETAFILE page = FirstPage(job);
  ENHMETAHEADER h{};
  if (page)
    GetEnhMetaFileHeader(page, sizeof h, &h);
  DeleteEnhMetaFile(page);
  return h.rclFrame;
}

// The source as a printed page of that frame holds it, played at dpi: a
// standard sheet filled, else (the page within 12 pixels of the source at
// the printer's 300 dpi) the source at its own size at the top left.
Picture SourceAsPrinted(HENHMETAFILE source, const RECTL &page, int dpi) {
  ENHMETAHEADER h{};
  GetEnhMetaFileHeader(source, sizeof h, &h);
  const LONG width = h.rclFrame.right - h.rclFrame.left,
             height = h.rclFrame.bottom - h.rclFrame.top;
  const LONG pageWidth = page.right - page.left, pageHeight = page.bottom - page.top;
  const bool filled = std::abs(Pixels(width, 300) - Pixels(pageWidth, 300)) > 12 ||
                      std::abs(Pixels(height, 300) - Pixels(pageHeight, 300)) > 12;
  const RECT place{0, 0, Pixels(width, dpi), Pixels(height, dpi)};
  return Play(source, Pixels(pageWidth, dpi), Pixels(pageHeight, dpi), filled ? nullptr : &place);
}

// With QL_FIDELITY_DUMP set, a picture of a corpus file goes to that
// folder as <file>.<tag>.ppm.
void Dump(const Picture &picture, const fs::path &file, const char *tag) {
  const char *dump = std::getenv("QL_FIDELITY_DUMP");
  if (!dump)
    return;
  std::ofstream ppm(fs::path(dump) / (file.stem().string() + "." + tag + ".ppm"), std::ios::binary);
  ppm << "P6 " << picture.width << " " << picture.height << " 255\n";
  ppm.write(reinterpret_cast<const char *>(picture.rgb.data()),
            std::streamsize(picture.rgb.size()));
}

void BM_PrintedCorpus(benchmark::State &state, fs::path file) {
  Bench &b = Prepared();
  if (!b.ok && b.pages.empty()) {
    state.SkipWithError(b.why.c_str());
    return;
  }
  HENHMETAFILE source = GetEnhMetaFileA(file.c_str());
  double similarity = 0;
  for (auto _ : state) {
    // At the printer's resolution, which the printed page's text advances
    // are for.
    HENHMETAFILE page = FirstPage(PrintedJob(file));
    ENHMETAHEADER ph{};
    if (page)
      GetEnhMetaFileHeader(page, sizeof ph, &ph);
    const int width = Pixels(ph.rclFrame.right - ph.rclFrame.left, 300);
    const int height = Pixels(ph.rclFrame.bottom - ph.rclFrame.top, 300);
    if (!page || width <= 0 || height <= 0 || width > 8000 || height > 8000) {
      DeleteEnhMetaFile(page);
      state.SkipWithError("not printed");
      break;
    }
    const Picture printed = Play(page, width, height);
    const Picture wanted = SourceAsPrinted(source, ph.rclFrame, 300);
    similarity = Similarity(printed, wanted, 0, 0);
    if (const char *dump = std::getenv("QL_FIDELITY_DUMP")) {
      DeleteEnhMetaFile(CopyEnhMetaFileA(
          page, (std::string(dump) + "/" + file.stem().string() + ".printed.emf").c_str()));
      Dump(printed, file, "printed");
      Dump(wanted, file, "source");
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

// The text a metafile prints: the characters of its text records (glyph
// indices left out: they name no character), and whether all of it is
// upright.
struct PrintedText {
  std::u16string chars;
  bool upright = true;
};

void AddString(PrintedText &t, const ql::ByteView &r, size_t at, DWORD count, DWORD options,
               bool wide) {
  if ((options & ETO_GLYPH_INDEX) || !r.HasArray(at, count, wide ? 2 : 1))
    return;
  if (!wide) {
    t.chars += ql::AnsiToWide(std::string(reinterpret_cast<const char *>(r.data() + at), count));
    return;
  }
  for (DWORD i = 0; i < count; ++i)
    t.chars += char16_t(r.U16(at + 2 * size_t(i)));
}

// Text drawn now is upright: its font has no escapement or orientation and
// the world transform (the playback's own included) neither turns nor
// shears it. A mirrored axis is no turn: a y-up mapping gives one.
bool DrawsUpright(HDC dc) {
  XFORM x{};
  LOGFONTW font{};
  GetWorldTransform(dc, &x);
  GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof font, &font);
  const double scale = std::max(std::abs(x.eM11), std::abs(x.eM22));
  const bool halfTurn = x.eM11 < 0 && x.eM22 < 0;
  return font.lfEscapement == 0 && font.lfOrientation == 0 && !halfTurn &&
         std::abs(x.eM12) <= 1e-6 * scale && std::abs(x.eM21) <= 1e-6 * scale;
}

// Text records at the offsets of their layouts: a string's count, offset
// and options (EMRTEXT at 36; POLYTEXTOUT's from 40, 40 bytes each;
// SMALLTEXTOUT's characters after its optional rectangle).
int CALLBACK CollectText(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record, int handles,
                         LPARAM data) {
  PrintedText &t = *reinterpret_cast<PrintedText *>(data);
  const ql::ByteView r(record, record->nSize);
  const size_t before = t.chars.size();
  switch (record->iType) {
  case EMR_EXTTEXTOUTA:
  case EMR_EXTTEXTOUTW:
    AddString(t, r, r.U32(48), r.U32(44), r.U32(52), record->iType == EMR_EXTTEXTOUTW);
    break;
  case EMR_POLYTEXTOUTA:
  case EMR_POLYTEXTOUTW:
    for (DWORD i = 0; i < r.U32(36) && r.HasArray(40, size_t(i) + 1, 40); ++i) {
      const size_t e = 40 + 40 * size_t(i);
      AddString(t, r, r.U32(e + 12), r.U32(e + 8), r.U32(e + 16),
                record->iType == EMR_POLYTEXTOUTW);
    }
    break;
  case EMR_SMALLTEXTOUT: {
    const DWORD options = r.U32(20);
    AddString(t, r, (options & ETO_NO_RECT) ? 36 : 52, r.U32(16), options,
              !(options & ETO_SMALL_CHARS));
    break;
  }
  default:
    break;
  }
  if (t.chars.size() > before && !DrawsUpright(dc))
    t.upright = false;
  PlayEnhMetaFileRecord(dc, table, record, UINT(handles));
  return 1;
}

PrintedText TextOf(HENHMETAFILE emf) {
  ENHMETAHEADER h{};
  GetEnhMetaFileHeader(emf, sizeof h, &h);
  const RECT all{0, 0, Pixels(h.rclFrame.right - h.rclFrame.left, 96),
                 Pixels(h.rclFrame.bottom - h.rclFrame.top, 96)};
  PrintedText t;
  HDC dc = CreateCompatibleDC(nullptr);
  EnumEnhMetaFile(dc, emf, CollectText, &t, &all);
  DeleteDC(dc);
  return t;
}

// One corpus file's whole road: how its web page's ink and text agree
// with the source.
struct RoadScore {
  InkMatch ink;
  double textRecall = 0;
  std::size_t textChars = 0;
  bool upright = true;
  bool failed = false; // the road made no web page to measure: it scores 0
  double InkF1() const { return failed ? 0.0 : ink.F1(); }
  // 1 for a file without text.
  double TextRecall() const { return failed ? 0.0 : textChars ? textRecall : 1.0; }
};

std::map<std::string, RoadScore> &RoadScores() {
  static std::map<std::string, RoadScore> scores;
  return scores;
}

// Prints, converts and shoots the file; what went wrong, or empty.
std::string Road(const Bench &b, const fs::path &file, HENHMETAFILE source, const PrintedText &text,
                 RoadScore &score) {
  const std::string job = PrintedJob(file);
  const RECTL frame = PrintedFrame(job);
  const int width = Pixels(frame.right - frame.left, 96);
  const int height = Pixels(frame.bottom - frame.top, 96);
  if (width <= 0 || height <= 0)
    return "not printed";
  const fs::path folder = b.work / "road" / file.stem();
  const bench::PlainConversion web = bench::ConvertPlain(job, folder, "Road");
  if (web.result != 0 || web.pages.empty())
    return "conversion failed with result code " + std::to_string(web.result);
  score.textRecall = CharacterRecall(text.chars, VisibleText(ReadText(web.pages[0])));
  Picture shot;
  if (!Shoot(web.pages[0], width + 32, height + 32, folder / "shot.png") ||
      !ReadPng(folder / "shot.png", shot))
    return "no shot of the web page";
  const Picture wanted = SourceAsPrinted(source, frame, 96);
  score.ink = BestMatch(shot, wanted);
  Dump(shot, file, "road");
  Dump(wanted, file, "road-source");
  return {};
}

void BM_CorpusRoad(benchmark::State &state, fs::path file) {
  Bench &b = Prepared();
  if (!b.ok) {
    state.SkipWithError(b.why.c_str());
    return;
  }
  HENHMETAFILE source = GetEnhMetaFileA(file.c_str());
  const PrintedText text = TextOf(source);
  RoadScore score;
  score.upright = text.upright;
  score.textChars = std::size_t(
      std::count_if(text.chars.begin(), text.chars.end(), [](char16_t c) { return !Blank(c); }));
  for (auto _ : state) {
    const std::string failed = Road(b, file, source, text, score);
    score.failed = !failed.empty();
    state.SetLabel(failed);
  }
  DeleteEnhMetaFile(source);
  RoadScores()[file.filename().string()] = score;
  state.counters["ink_f1"] = score.InkF1();
  if (!score.failed) {
    state.counters["ink_precision"] = score.ink.Precision();
    state.counters["ink_recall"] = score.ink.Recall();
  }
  state.counters["text_chars"] = double(score.textChars);
  state.counters["text_recall"] = score.TextRecall();
  state.counters["upright"] = score.upright;
}

// The means over the files measured; text recall over the files with text
// and over those whose text is all upright.
void BM_MeanCorpusRoad(benchmark::State &state) {
  double ink = 0, text = 0, upright = 0;
  int texts = 0, uprights = 0;
  for (auto _ : state) {
    ink = text = upright = 0;
    texts = uprights = 0;
    for (const auto &[name, score] : RoadScores()) {
      ink += score.InkF1();
      if (!score.textChars)
        continue;
      text += score.TextRecall(), ++texts;
      if (score.upright)
        upright += score.TextRecall(), ++uprights;
    }
  }
  if (RoadScores().empty()) {
    state.SkipWithError("no corpus file was measured");
    return;
  }
  state.counters["files"] = double(RoadScores().size());
  state.counters["text_files"] = texts;
  state.counters["upright_files"] = uprights;
  state.counters["road_ink_f1"] = ink / double(RoadScores().size());
  state.counters["road_text_recall"] = texts ? text / texts : 1.0;
  state.counters["road_text_recall_upright"] = uprights ? upright / uprights : 1.0;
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
  for (const fs::path &file : CorpusMetafiles())
    benchmark::RegisterBenchmark(("CorpusRoad/" + file.filename().string()).c_str(),
                                 [file](benchmark::State &state) { BM_CorpusRoad(state, file); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MeanCorpusRoad", BM_MeanCorpusRoad)->Iterations(1);
  return true;
}();

} // namespace

BENCHMARK_MAIN();
