// Playback of every corpus metafile onto a bitmap of its own 96-dpi size
// (as page conversion plays pages), per file and in total; and the pattern
// of a conversion: each page loaded from its file and played three times
// (the crop pass and the renderer's two passes, each enumerating records).
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/Gdi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Page {
  std::string name, path;
  HENHMETAFILE emf = nullptr;
  int width = 0, height = 0;
};

// Function-local static, filled by LoadCorpus before any benchmark is registered; benchmarks keep
// an index into it, so it must not change after registration.
std::vector<Page> &Pages() {
  static std::vector<Page> pages;
  return pages;
}

// Every byte is set to 0xFF before each play, so each iteration draws onto the same white page and
// not over the last one's ink.
void PlayOnce(const Page &p, HDC dc, GdiBitmap &pixels) {
  std::fill(pixels.bits.begin(), pixels.bits.end(), BYTE(0xFF));
  RECT rect{0, 0, p.width, p.height};
  PlayEnhMetaFile(dc, p.emf, &rect);
}

// A 24-bit bitmap of the page's pixel size, selected into a memory DC; pixels points at the
// bitmap's bits after GdiRegister has taken ownership of it.
struct Target {
  HDC dc;
  HBITMAP bitmap;
  GdiBitmap *pixels;
  explicit Target(const Page &p) {
    auto b = std::make_unique<GdiBitmap>();
    ql::AllocateBitmap(*b, p.width, p.height, 24);
    pixels = b.get();
    bitmap = GdiRegister(std::move(b));
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
  }
  // The DC goes first, so the bitmap is no longer selected into a DC when it is deleted.
  ~Target() {
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
};

void BM_Play(benchmark::State &state, size_t index) {
  const Page &p = Pages()[index];
  Target t(p);
  for (auto _ : state)
    PlayOnce(p, t.dc, *t.pixels);
}

// All targets are made before the timed loop, so allocation is not measured; targets[i] belongs to
// Pages()[i].
void BM_PlayAll(benchmark::State &state) {
  std::vector<std::unique_ptr<Target>> targets;
  for (const Page &p : Pages())
    targets.push_back(std::make_unique<Target>(p));
  for (auto _ : state)
    for (size_t i = 0; i < Pages().size(); ++i)
      PlayOnce(Pages()[i], targets[i]->dc, *targets[i]->pixels);
}

// Plays each record as it is enumerated; returning 1 continues the enumeration to the last record.
int PassRecord(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record, int handles, LPARAM) {
  PlayEnhMetaFileRecord(dc, table, record, UINT(handles));
  return 1;
}

// One page as a conversion handles it: the crop pass loads and plays it
// onto a fresh white bitmap, the renderer loads it again and enumerates it
// twice onto its page bitmap.
void ConvertPattern(const Page &p) {
  RECT rect{0, 0, p.width, p.height};
  {
    HENHMETAFILE emf = GetEnhMetaFileA(p.path.c_str());
    Target crop(p);
    std::fill(crop.pixels->bits.begin(), crop.pixels->bits.end(), BYTE(0xFF));
    PlayEnhMetaFile(crop.dc, emf, &rect);
    DeleteEnhMetaFile(emf);
  }
  HENHMETAFILE emf = GetEnhMetaFileA(p.path.c_str());
  Target page(p);
  // Each pass clears the page to white first, as a fresh render would.
  for (int pass = 0; pass < 2; ++pass) {
    std::fill(page.pixels->bits.begin(), page.pixels->bits.end(), BYTE(0xFF));
    EnumEnhMetaFile(page.dc, emf, PassRecord, nullptr, &rect);
  }
  DeleteEnhMetaFile(emf);
}

void BM_Convert(benchmark::State &state, size_t index) {
  const Page &p = Pages()[index];
  for (auto _ : state)
    ConvertPattern(p);
}

void BM_ConvertAll(benchmark::State &state) {
  for (auto _ : state)
    for (const Page &p : Pages())
      ConvertPattern(p);
}

// Returns with Pages() empty when the corpus folder is absent; only the aggregate benchmarks then
// get registered, and they run over no pages.
void LoadCorpus() {
  namespace fs = std::filesystem;
  fs::path root = fs::path(QL_SOURCE_DIR) / ".." / "shared" / "corpus" / "emf";
  if (!fs::exists(root))
    return;
  std::vector<fs::path> files;
  // Files under a folder named "corrupted" are left out.
  for (const auto &e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().parent_path().filename() != "corrupted")
      files.push_back(e.path());
  // Sorting keeps benchmark names and their order the same from run to run.
  std::sort(files.begin(), files.end());
  for (const fs::path &f : files) {
    std::ifstream in(f, std::ios::binary);
    std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in), {}};
    HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
    // Bytes that SetEnhMetaFileBits does not accept as a metafile are skipped.
    if (!emf)
      continue;
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    Page p;
    p.name = f.parent_path().filename().string() + "/" + f.filename().string();
    p.path = f.string();
    p.emf = emf;
    // rclFrame is in hundredths of a millimetre: a 21000-wide frame gives 21000 × 96 / 2540 ≈
    // 793.7, so 794 pixels; the clamp keeps each side between 1 and 4000.
    p.width =
        std::clamp(int(std::lround((h.rclFrame.right - h.rclFrame.left) * 96.0 / 2540)), 1, 4000);
    p.height =
        std::clamp(int(std::lround((h.rclFrame.bottom - h.rclFrame.top) * 96.0 / 2540)), 1, 4000);
    Pages().push_back(p);
  }
}

} // namespace

// The corpus is loaded first because the benchmark names and indexes come from Pages().
int main(int argc, char **argv) {
  LoadCorpus();
  for (size_t i = 0; i < Pages().size(); ++i)
    benchmark::RegisterBenchmark(("play/" + Pages()[i].name).c_str(), BM_Play, i)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("play/all", BM_PlayAll)->Unit(benchmark::kMillisecond);
  for (size_t i = 0; i < Pages().size(); ++i)
    benchmark::RegisterBenchmark(("convert/" + Pages()[i].name).c_str(), BM_Convert, i)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("convert/all", BM_ConvertAll)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
