#include "platform/gdi/pixels/MaskField.h"

#include <gtest/gtest.h>

using ql::ExpandMaskField;
using ql::PackMaskField;

TEST(MaskField, ExpandsFieldsToEightBitsAndPacksThemBack) {
  struct Case {
    DWORD mask;
    DWORD value; // a pixel holding the field
    BYTE eight;  // the field scaled to 8 bits
  };
  const Case cases[] = {
      {0xF800, 0xF800, 0xFF},         // 5 bits, full scale stays full scale
      {0x07E0, 0x0400, 0x82},         // 6 bits: 32 -> 0x80 | 0x02 (high bits replicated)
      {0x001F, 0x0010, 0x84},         // 5 bits: 16 -> 0x80 | 0x04
      {0xFF0000, 0x123456, 0x12},     // 8 bits as they are
      {0x3FF00000, 0x3FF00000, 0xFF}, // 10 bits: the top 8 kept
      {0x0, 0xFFFFFFFF, 0},           // no field
      {0x1, 0x1, 0xFF},               // one bit
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "mask " << c.mask);
    EXPECT_EQ(ExpandMaskField(c.value, c.mask), c.eight);
    EXPECT_EQ(ExpandMaskField(PackMaskField(c.eight, c.mask), c.mask), c.eight);
  }
  EXPECT_EQ(ExpandMaskField(0xAB000000, 0xFFFFFFFF), 0xAB) << "a 32-bit field shifts by 24";
  EXPECT_EQ(PackMaskField(0xAB, 0xFFFFFFFF), 0xAB000000u);
}
