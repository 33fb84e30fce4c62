// Text measured by the font engine against Windows' own measurement: the
// advance arrays of text records in pages that Windows printed.
#include "platform/gdi/text/FontRealization.h"
#include "platform/gdi/Gdi.h"
#include "tests/support/CorpusPath.h"

#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t U32(const Bytes &b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

struct TextRun {
  std::string file;
  std::string group; // file, font and mapping: one layout of one font
  std::string face;
  std::u32string text;
  std::vector<int> dx;
  int measured = 0; // GetTextExtentPoint32W on the playing DC, logical units
};

// Metafiles inside a file: the file itself, or those a spool file carries
// (each starts with a header record whose signature sits at offset 40).
std::vector<size_t> MetafileStarts(const Bytes &b) {
  std::vector<size_t> starts;
  for (size_t at = 0; at + 88 <= b.size(); at += 4)
    if (U32(b, at) == 1 && U32(b, at + 40) == 0x464D4520u)
      starts.push_back(at);
  return starts;
}

struct Collector {
  std::string file;
  std::vector<TextRun> *out;
};

// Before each EXTTEXTOUTW plays, its text is measured on the DC as the
// records left it: the same font on the same mapping chain.
int CALLBACK CollectRun(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record, int handles,
                        LPARAM data) {
  auto *c = reinterpret_cast<Collector *>(data);
  const BYTE *b = reinterpret_cast<const BYTE *>(record);
  const size_t size = record->nSize;
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
  };
  if (record->iType == EMR_EXTTEXTOUTW && size >= 76) {
    const uint32_t count = u32(44), offString = u32(48), options = u32(52), offDx = u32(72);
    LOGFONTW lf{};
    GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf);
    if (count > 0 && count <= 4096 && offDx != 0 && !(options & ETO_PDY) &&
        offString + 2ull * count <= size && offDx + 4ull * count <= size && lf.lfEscapement == 0 &&
        lf.lfOrientation == 0) {
      TextRun run;
      run.file = c->file;
      char face[LF_FACESIZE] = {};
      GetTextFaceA(dc, LF_FACESIZE, face);
      run.face = face;
      std::u16string text;
      for (uint32_t i = 0; i < count; ++i) {
        uint16_t unit;
        std::memcpy(&unit, b + offString + 2 * i, 2);
        // Glyph-index text names glyphs of the font: find their characters.
        char32_t ch = (options & ETO_GLYPH_INDEX) ? ql::TextCharOfGlyph(dc, unit) : unit;
        run.text.push_back(ch);
        text.push_back(char16_t(ch));
        int32_t d;
        std::memcpy(&d, b + offDx + 4 * i, 4);
        run.dx.push_back(d);
      }
      SIZE sz{};
      run.measured = GetTextExtentPoint32W(dc, text.data(), int(text.size()), &sz) ? sz.cx : -1;
      // The device length of 1000 logical units tells mappings apart.
      POINT pts[2] = {{0, 0}, {1000, 0}};
      LPtoDP(dc, pts, 2);
      run.group = run.file + " " + run.face + " " + std::to_string(lf.lfHeight) + " " +
                  std::to_string(lf.lfWeight) + (lf.lfItalic ? " italic" : "") + " @" +
                  std::to_string(pts[1].x - pts[0].x);
      c->out->push_back(std::move(run));
    }
  }
  PlayEnhMetaFileRecord(dc, table, record, UINT(handles));
  return 1;
}

// Plays every metafile of a file onto a drawing-free DC at its reference
// device's own size (the playback base is then the identity).
void CollectRuns(const std::string &name, const Bytes &b, std::vector<TextRun> &out) {
  HDC dc = CreateCompatibleDC(nullptr);
  for (size_t start : MetafileStarts(b)) {
    const size_t bytes = std::min(b.size() - start, size_t(U32(b, start + 48)));
    HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes), b.data() + start);
    if (!emf)
      continue;
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    auto px = [](LONG frame, LONG device, LONG mm) {
      return mm > 0 ? LONG(std::lround(double(frame) * device / (mm * 100.0))) : frame;
    };
    RECT rect{px(h.rclFrame.left, h.szlDevice.cx, h.szlMillimeters.cx),
              px(h.rclFrame.top, h.szlDevice.cy, h.szlMillimeters.cy),
              px(h.rclFrame.right, h.szlDevice.cx, h.szlMillimeters.cx),
              px(h.rclFrame.bottom, h.szlDevice.cy, h.szlMillimeters.cy)};
    Collector c{name, &out};
    EnumEnhMetaFile(dc, emf, CollectRun, &c, &rect);
    DeleteEnhMetaFile(emf);
  }
  DeleteDC(dc);
}

} // namespace

// Agreement of one kind of run of one face.
struct Agreement {
  int runs = 0, within = 0;
  double sumDeviation = 0, maxDeviation = 0;
  void Add(double deviation) {
    ++runs;
    within += deviation <= 0.01;
    sumDeviation += deviation;
    maxDeviation = std::max(maxDeviation, deviation);
  }
};

bool SingleWord(const TextRun &r) {
  for (char32_t c : r.text)
    if (c == U' ' || c == 0xA0)
      return false;
  return r.text.size() > 1;
}

// Windows' measurement gives a character one advance in one font. Where a
// program spreads its own layout over the advances (a character has several
// widths in one font on one page: the layout was made at a finer
// resolution), the record carries that layout and not a measurement. Runs
// of measured fonts must come within 1 %. Of laid-out fonts the runs of a
// single word (no blanks that justification could have widened) are
// compared and their agreement printed, not required: their sums are the
// program's, not Windows'. Runs are measured on the playing DC, so every
// mapping of the corpus takes part.
TEST(CorpusMeasure, ArialTimesAndCourierRunsWithinOnePercentOfWindows) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  std::vector<std::string> files = CorpusFiles("emf/printed");
  for (const std::string &f : CorpusFiles("spool"))
    files.push_back(f);
  if (files.empty())
    GTEST_SKIP() << "corpus not present";

  std::vector<TextRun> runs;
  for (const std::string &path : files)
    CollectRuns(path.substr(path.rfind('/') + 1), ReadAll(path), runs);
  const std::set<std::string> faces = {"Arial", "Times New Roman", "Courier New"};
  // (file, font) -> character -> advances seen
  std::map<std::string, std::map<char32_t, std::set<int>>> seen;
  auto groupOf = [](const TextRun &r) { return r.group; };
  for (const TextRun &r : runs)
    if (faces.count(r.face))
      for (size_t i = 0; i < r.text.size(); ++i)
        seen[groupOf(r)][r.text[i]].insert(r.dx[i]);

  std::map<std::string, Agreement> measuredByFace, wordsByFace;
  std::set<std::string> laidOut;
  for (const TextRun &r : runs) {
    if (!faces.count(r.face))
      continue;
    bool measured = true;
    for (const auto &[c, widths] : seen[groupOf(r)])
      measured = measured && widths.size() == 1;
    if (!measured) {
      laidOut.insert(groupOf(r));
      if (!SingleWord(r))
        continue;
    }
    long windows = 0;
    for (int d : r.dx)
      windows += d;
    if (windows <= 0)
      continue;
    const int ours = r.measured;
    const double deviation = std::fabs(double(ours - windows)) / double(windows);
    (measured ? measuredByFace : wordsByFace)[r.face].Add(deviation);
    if (measured)
      EXPECT_LE(deviation, 0.01) << groupOf(r) << ": ours " << ours << ", Windows " << windows;
    else if (deviation > 0.01)
      std::printf("single word off by %.2f %%: %s: ours %d, record %ld\n", 100 * deviation,
                  groupOf(r).c_str(), ours, windows);
  }
  for (const std::string &g : laidOut)
    std::printf("advances carry the program's layout (single words only): %s\n", g.c_str());
  auto report = [](const char *kind, const std::map<std::string, Agreement> &by) {
    for (const auto &[face, a] : by)
      std::printf("%s %s: %d runs, %d within 1 %%, mean deviation %.3f %%, largest %.3f %%\n",
                  face.c_str(), kind, a.runs, a.within, 100 * a.sumDeviation / a.runs,
                  100 * a.maxDeviation);
  };
  report("measured", measuredByFace);
  report("single words of laid-out text", wordsByFace);
  for (const char *face : {"Arial", "Times New Roman", "Courier New"})
    if (!measuredByFace.count(face) && !wordsByFace.count(face))
      std::printf("%s: no runs in the corpus\n", face);
  int checked = 0;
  for (const auto &[face, a] : measuredByFace)
    checked += a.runs;
  EXPECT_GT(checked, 1000);
}
