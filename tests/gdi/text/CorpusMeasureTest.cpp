// Text measured by the font engine against Windows' own measurement: the
// advance arrays of text records in pages that Windows printed.
#include "platform/gdi/FontRealization.h"
#include "platform/gdi/Gdi.h"
#include "tests/support/CorpusPath.h"

#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <cmath>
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
int32_t I32(const Bytes &b, size_t at) {
  return int32_t(U32(b, at));
}

struct TextRun {
  std::string file;
  std::string face;
  LOGFONTW font;
  std::u32string text;
  std::vector<int> dx;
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

// The text runs of one metafile drawn in MM_TEXT without a world transform,
// where a logical unit is one device pixel.
void CollectRuns(const std::string &name, const Bytes &b, size_t start, std::vector<TextRun> &out) {
  size_t end = std::min(b.size(), start + size_t(U32(b, start + 48)));
  std::map<uint32_t, LOGFONTW> fonts;
  LOGFONTW selected{};
  bool haveFont = false, plainMapping = true;
  for (size_t at = start; at + 8 <= end;) {
    uint32_t type = U32(b, at), size = U32(b, at + 4);
    if (size < 8 || size % 4 || at + size > end)
      break;
    switch (type) {
    case 17: // SETMAPMODE
      plainMapping = plainMapping && size >= 12 && U32(b, at + 8) == MM_TEXT;
      break;
    case 35:
    case 36: // SETWORLDTRANSFORM, MODIFYWORLDTRANSFORM
      plainMapping = false;
      break;
    case 82: // EXTCREATEFONTINDIRECTW
      if (size >= 12 + sizeof(LOGFONTW)) {
        LOGFONTW lf;
        std::memcpy(&lf, b.data() + at + 12, sizeof lf);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
        fonts[U32(b, at + 8)] = lf;
      }
      break;
    case 37: // SELECTOBJECT
      if (auto it = fonts.find(U32(b, at + 8)); size >= 12 && it != fonts.end()) {
        selected = it->second;
        haveFont = true;
      }
      break;
    case 84: { // EXTTEXTOUTW
      if (!haveFont || !plainMapping || size < 76)
        break;
      uint32_t count = U32(b, at + 44), offString = U32(b, at + 48), options = U32(b, at + 52);
      uint32_t offDx = U32(b, at + 72);
      if (count == 0 || count > 4096 || offDx == 0 || (options & ETO_PDY) ||
          offString + 2ull * count > size || offDx + 4ull * count > size)
        break;
      TextRun run;
      run.file = name;
      run.font = selected;
      run.face = ql::FaceOf(selected);
      auto realized = ql::RealizedFont::Realize(selected);
      for (uint32_t i = 0; i < count; ++i) {
        uint16_t unit;
        std::memcpy(&unit, b.data() + at + offString + 2 * i, 2);
        // Glyph-index text names glyphs of the font: find their characters.
        run.text.push_back((options & ETO_GLYPH_INDEX) ? realized->CharOfGlyph(unit) : unit);
        run.dx.push_back(I32(b, at + offDx + 4 * i));
      }
      out.push_back(std::move(run));
      break;
    }
    default:
      break;
    }
    at += size;
  }
}

// The run's text measured by GetTextExtentPoint32W in the run's font on a
// DC in MM_TEXT, the mapping these records were drawn in.
int Measure(HDC dc, const TextRun &run) {
  HFONT font = CreateFontIndirectW(&run.font);
  HGDIOBJ old = SelectObject(dc, font);
  std::u16string text;
  for (char32_t c : run.text)
    text.push_back(char16_t(c));
  SIZE size{};
  BOOL ok = GetTextExtentPoint32W(dc, text.data(), int(text.size()), &size);
  SelectObject(dc, old);
  DeleteObject(font);
  return ok ? size.cx : -1;
}

} // namespace

// Windows' measurement gives a character one advance in one font. Where a
// program spreads its own layout over the advances (a character has several
// widths in one font on one page), the record carries that layout and not
// a measurement; such fonts are left out and listed.
TEST(CorpusMeasure, ArialTimesAndCourierRunsWithinOnePercentOfWindows) {
  TempMachine isolated; // realization reads the machine\'s registry and font folders
  std::vector<std::string> files = CorpusFiles("emf/printed");
  for (const std::string &f : CorpusFiles("spool"))
    files.push_back(f);
  if (files.empty())
    GTEST_SKIP() << "corpus not present";

  std::vector<TextRun> runs;
  for (const std::string &path : files) {
    Bytes bytes = ReadAll(path);
    for (size_t start : MetafileStarts(bytes))
      CollectRuns(path.substr(path.rfind('/') + 1), bytes, start, runs);
  }
  const std::set<std::string> faces = {"Arial", "Times New Roman", "Courier New"};
  // (file, font) -> character -> advances seen
  std::map<std::string, std::map<char32_t, std::set<int>>> seen;
  auto groupOf = [](const TextRun &r) {
    return r.file + " " + r.face + " " + std::to_string(r.font.lfHeight) + " " +
           std::to_string(r.font.lfWeight) + (r.font.lfItalic ? " italic" : "");
  };
  for (const TextRun &r : runs)
    if (faces.count(r.face))
      for (size_t i = 0; i < r.text.size(); ++i)
        seen[groupOf(r)][r.text[i]].insert(r.dx[i]);

  int checked = 0;
  std::set<std::string> laidOut;
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  for (const TextRun &r : runs) {
    if (!faces.count(r.face))
      continue;
    bool measured = true;
    for (const auto &[c, widths] : seen[groupOf(r)])
      measured = measured && widths.size() == 1;
    if (!measured) {
      laidOut.insert(groupOf(r));
      continue;
    }
    long windows = 0;
    for (int d : r.dx)
      windows += d;
    if (windows <= 0)
      continue;
    int ours = Measure(dc, r);
    ++checked;
    EXPECT_LE(std::fabs(double(ours - windows)), 0.01 * double(windows))
        << groupOf(r) << ": ours " << ours << ", Windows " << windows;
  }
  DeleteDC(dc);
  for (const std::string &g : laidOut)
    std::printf("left out (advances carry the program's layout): %s\n", g.c_str());
  std::printf("runs checked: %d\n", checked);
  EXPECT_GT(checked, 1000);
}
