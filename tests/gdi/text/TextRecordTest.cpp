// Text recorded on a metafile DC: the record Windows writes, with the
// advances of our own measurement.
#include "platform/gdi/Gdi.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

HFONT Font(const char *face, int height) {
  return CreateFontA(height, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

} // namespace

TEST(TextRecord, MetafileRecordsTextWithOurAdvances) {
  TempMachine machine;
  // With no reference DC and no file name, the recording is kept in memory.
  HDC meta = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(meta, nullptr);
  HFONT font = Font("Arial", -40);
  HGDIOBJ old = SelectObject(meta, font);
  ASSERT_TRUE(ExtTextOutW(meta, 100, 200, 0, nullptr, u"Wave", 4, nullptr));
  int expected[4];
  // Widths are asked of the same metafile DC after output, so they come from the font realized for
  // the record.
  ASSERT_TRUE(GetCharWidth32W(meta, 'W', 'W', &expected[0]));
  GetCharWidth32W(meta, 'a', 'a', &expected[1]);
  GetCharWidth32W(meta, 'v', 'v', &expected[2]);
  GetCharWidth32W(meta, 'e', 'e', &expected[3]);
  SelectObject(meta, old);
  HENHMETAFILE emf = CloseEnhMetaFile(meta);
  DeleteObject(font);
  ASSERT_NE(emf, nullptr);
  // The first call, with no buffer, returns only the size.
  UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
  std::vector<BYTE> bytes(size);
  GetEnhMetaFileBits(emf, size, bytes.data());
  DeleteEnhMetaFile(emf);
  bool found = false;
  // Each record starts with its type and byte size. A size under 8 or past the end stops the walk,
  // so no read goes beyond the bytes.
  for (size_t at = 0; at + 8 <= bytes.size();) {
    DWORD type, rsize;
    std::memcpy(&type, &bytes[at], 4);
    std::memcpy(&rsize, &bytes[at + 4], 4);
    if (rsize < 8 || at + rsize > bytes.size())
      break;
    if (type == EMR_EXTTEXTOUTW) {
      found = true;
      DWORD count, offString, offDx;
      LONG x, y;
      // EMREXTTEXTOUTW layout: bounds at 8, graphics mode and scales at 24 to 35, then the text
      // part, with the reference point at 36, the count at 44, the string offset at 48 and the
      // advances offset at 72.
      std::memcpy(&x, &bytes[at + 36], 4);
      std::memcpy(&y, &bytes[at + 40], 4);
      std::memcpy(&count, &bytes[at + 44], 4);
      std::memcpy(&offString, &bytes[at + 48], 4);
      std::memcpy(&offDx, &bytes[at + 72], 4);
      EXPECT_EQ(x, 100);
      EXPECT_EQ(y, 200);
      // Bounds: the text cell below the top-left reference point, inclusive.
      RECT bounds;
      std::memcpy(&bounds, &bytes[at + 8], sizeof bounds);
      EXPECT_EQ(bounds.left, 100);
      EXPECT_EQ(bounds.top, 200);
      EXPECT_EQ(bounds.right, 100 + expected[0] + expected[1] + expected[2] + expected[3] - 1);
      EXPECT_EQ(bounds.bottom, 200 + 36 + 8 - 1); // Arial at 40 ppem: 36.2 and 8.48 rounded
      ASSERT_EQ(count, 4u);
      // The string and advance offsets count from the record's start, and the string holds 4
      // UTF-16 units, which is 8 bytes.
      EXPECT_EQ(std::memcmp(&bytes[at + offString], u"Wave", 8), 0);
      for (int i = 0; i < 4; ++i) {
        INT d;
        std::memcpy(&d, &bytes[at + offDx + 4 * i], 4);
        EXPECT_EQ(d, expected[i]) << i;
      }
    }
    // Stepping by the recorded size lands on the next record's header.
    at += rsize;
  }
  EXPECT_TRUE(found);
}
