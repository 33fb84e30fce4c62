// Fonts with a 'VDMX' table take the ascent and descent of the sizes it
// lists from it (Windows' heights are often a pixel less there), and a
// cell height picks the largest listed size that fits. A damaged table is
// ignored. Fixtures add the table to a real font; a font installed with
// one is checked too when there is such a font.
#include "platform/gdi/text/FontVdmx.h"
#include "platform/gdi/text/FontRealization.h"
#include "tests/gdi/text/SfntPatch.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const char *kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

Bytes ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Entry {
  int ppem, yMax, yMin;
};

// A VDMX table: a 2:1 ratio group that must not apply, then a 1:1 group
// (or, with catchAll, the 0:0-0 range that applies to every ratio).
Bytes Vdmx(const std::vector<Entry> &entries, bool catchAll = false) {
  const size_t groupSize = 4 + 6 * entries.size();
  Bytes t(6 + 2 * 4 + 2 * 2, 0);
  Put16(t, 0, 1);
  Put16(t, 2, 2);
  Put16(t, 4, 2);
  t[6] = 1, t[7] = 2, t[8] = 1, t[9] = 1; // 2:1
  t[10] = 1, t[11] = catchAll ? 0 : 1, t[12] = catchAll ? 0 : 1, t[13] = catchAll ? 0 : 1;
  const size_t wide = t.size(), square = wide + groupSize;
  Put16(t, 14, unsigned(wide));
  Put16(t, 16, unsigned(square));
  for (int g = 0; g < 2; ++g) {
    Bytes group(groupSize, 0);
    Put16(group, 0, unsigned(entries.size()));
    group[2] = BYTE(entries.front().ppem), group[3] = BYTE(entries.back().ppem);
    for (size_t i = 0; i < entries.size(); ++i) {
      Put16(group, 4 + 6 * i, unsigned(entries[i].ppem));
      // The wide group lies: it must never be read for square pixels.
      Put16(group, 6 + 6 * i, unsigned(g == 0 ? 99 : entries[i].yMax) & 0xFFFF);
      Put16(group, 8 + 6 * i, unsigned(entries[i].yMin) & 0xFFFF);
    }
    t.insert(t.end(), group.begin(), group.end());
  }
  return t;
}

LOGFONTW Font(const char *face, LONG height) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  for (int i = 0; face[i]; ++i)
    lf.lfFaceName[i] = char16_t(face[i]);
  return lf;
}

// Ascent and descent by the OS/2 Windows metrics, as without a table.
struct Scaled {
  int ascent, descent;
};
Scaled ScaledMetrics(const Bytes &font, int ppem) {
  Bytes head = TableOf(font, "head"), os2 = TableOf(font, "OS/2");
  const double upem = U16(head, 18);
  auto round = [](double v) { return int(std::floor(v + 0.5)); };
  return {round(U16(os2, 74) * ppem / upem), round(U16(os2, 76) * ppem / upem)};
}

TEST(FontVdmx, TableParsingPicksTheSquareGroupAndChecksBounds) {
  const std::vector<Entry> entries{{12, 11, -3}, {13, 11, -3}, {14, 13, -3}};
  for (bool catchAll : {false, true}) {
    Bytes t = Vdmx(entries, catchAll);
    std::vector<ql::VdmxEntry> read = ql::ReadVdmx(t.data(), t.size());
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].ppem, 13);
    EXPECT_EQ(read[1].yMax, 11);
    EXPECT_EQ(read[1].yMin, -3);
    ASSERT_NE(ql::VdmxForPpem(read, 14), nullptr);
    EXPECT_EQ(ql::VdmxForPpem(read, 15), nullptr);
    // Extents 14, 14, 16: a height of 15 fits 13 at most; 17 is past the table.
    EXPECT_EQ(ql::VdmxForHeight(read, 15)->ppem, 13);
    EXPECT_EQ(ql::VdmxForHeight(read, 16)->ppem, 14);
    EXPECT_EQ(ql::VdmxForHeight(read, 13), nullptr);
    EXPECT_EQ(ql::VdmxForHeight(read, 17), nullptr);
    // Every truncation is refused or read no further than the bytes.
    for (size_t n = 0; n < t.size(); ++n)
      EXPECT_LE(ql::ReadVdmx(t.data(), n).size(), 3u);
  }
  Bytes bad = Vdmx(entries);
  Put16(bad, 16, 0xFFF0); // group offset past the end
  EXPECT_TRUE(ql::ReadVdmx(bad.data(), bad.size()).empty());
}

TEST(FontVdmx, ListedSizesTakeTheirHeightsFromTheTable) {
  TempMachine machine;
  Bytes font = ReadFile(kSans);
  ASSERT_GT(font.size(), 1000u);
  const Scaled s12 = ScaledMetrics(font, 12), s13 = ScaledMetrics(font, 13),
               s14 = ScaledMetrics(font, 14);
  // Size 13 a pixel shorter than scaled, the others as scaled.
  Bytes table = Vdmx({{12, s12.ascent, -s12.descent},
                      {13, s13.ascent - 1, -s13.descent},
                      {14, s14.ascent, -s14.descent}});
  std::string folder = machine.file("drive_c/WINNT/Fonts");
  std::filesystem::create_directories(folder);
  Bytes patched = WithTable(font, "VDMX", table);
  std::ofstream(folder + "/arialv.ttf", std::ios::binary)
      .write(reinterpret_cast<const char *>(patched.data()), std::streamsize(patched.size()));

  auto at13 = ql::RealizedFont::Realize(Font("Liberation Sans", -13));
  ASSERT_TRUE(at13);
  ASSERT_TRUE(at13->match().original);
  EXPECT_EQ(at13->ascent(), s13.ascent - 1);
  EXPECT_EQ(at13->descent(), s13.descent);
  auto at14 = ql::RealizedFont::Realize(Font("Liberation Sans", -14));
  EXPECT_EQ(at14->ascent(), s14.ascent);
  const Scaled s20 = ScaledMetrics(font, 20);
  auto at20 = ql::RealizedFont::Realize(Font("Liberation Sans", -20));
  EXPECT_EQ(at20->ascent(), s20.ascent);
  EXPECT_EQ(at20->descent(), s20.descent);
  // A cell height equal to size 13's extent realizes size 13 with it.
  auto cell = ql::RealizedFont::Realize(Font("Liberation Sans", s13.ascent - 1 + s13.descent));
  EXPECT_EQ(cell->ppem(), 13);
  EXPECT_EQ(cell->height(), s13.ascent - 1 + s13.descent);
}

TEST(FontVdmx, InstalledFontWithTheTable) {
  // The first installed TrueType font carrying the table, if any.
  std::string found;
  std::error_code ec;
  for (const auto &e : std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec)) {
    if (!e.is_regular_file() || e.path().extension() != ".ttf")
      continue;
    Bytes font = ReadFile(e.path().string());
    if (font.size() > 12 && !TableOf(font, "VDMX").empty()) {
      found = e.path().string();
      break;
    }
  }
  if (found.empty())
    GTEST_SKIP() << "no installed font has a VDMX table";
  Bytes font = ReadFile(found);
  Bytes table = TableOf(font, "VDMX");
  std::vector<ql::VdmxEntry> entries = ql::ReadVdmx(table.data(), table.size());
  if (entries.empty())
    GTEST_SKIP() << found << ": no group for square pixels";
  std::shared_ptr<ql::FontFile> file = ql::FontFile::Open(found);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->vdmx().size(), entries.size()) << found;
  EXPECT_EQ(file->vdmx()[0].yMax, entries[0].yMax);
}

} // namespace
