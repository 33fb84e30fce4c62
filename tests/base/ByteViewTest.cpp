/*
 * Tests the bounds-checked little-endian reader ByteView and the ScopeExit guard. A read that does
 * not fit in the view gives zero instead of failing. The bounds checks must not wrap when an
 * offset or count is near SIZE_MAX.
 */
#include "platform/base/ByteView.h"
#include "platform/base/ScopeExit.h"

#include <gtest/gtest.h>

#include <cstdint>

using ql::ByteView;

TEST(ByteView, ReadsLittleEndianAndGivesZeroPastTheEnd) {
  const BYTE bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0x80, 0x3F};
  const ByteView v(bytes, sizeof bytes);
  // Little-endian: the byte at the lower offset is the low byte, so 01 02 reads as 0x0201.
  EXPECT_EQ(v.U16(0), 0x0201);
  EXPECT_EQ(v.U32(0), 0x04030201u);
  EXPECT_EQ(v.I16(4), -1);
  const BYTE one[] = {0x00, 0x00, 0x80, 0x3F};
  EXPECT_FLOAT_EQ(ByteView(one, 4).F32(0), 1.0f);
  EXPECT_EQ(v.U32(5), 0u) << "a read that does not fit gives 0";
  EXPECT_EQ(v.U8(8), 0);
  // If the check added offset and size, SIZE_MAX - 2 plus 8 would wrap to 5 and pass against a
  // 16-byte limit, so the check must be done without that sum.
  EXPECT_EQ(v.U64(SIZE_MAX - 2), 0u) << "no overflow in the bounds check";
}

TEST(ByteView, BoundsChecksDoNotOverflow) {
  const BYTE bytes[16] = {};
  const ByteView v(bytes, sizeof bytes);
  EXPECT_TRUE(v.Has(0, 16));
  EXPECT_TRUE(v.Has(16, 0));
  EXPECT_FALSE(v.Has(17, 0));
  EXPECT_FALSE(v.Has(8, SIZE_MAX));
  // The middle argument is a count. Three 4-byte items after 4 bytes end at 16, exactly the size.
  // Four items end at 20, and SIZE_MAX / 2 items would overflow the multiplication.
  EXPECT_TRUE(v.HasArray(4, 3, 4));
  EXPECT_FALSE(v.HasArray(4, 4, 4));
  EXPECT_FALSE(v.HasArray(4, SIZE_MAX / 2, 4));
  EXPECT_EQ(v.At(12, 8), nullptr);
  EXPECT_EQ(v.Sub(10).size(), 6u);
  EXPECT_EQ(v.Sub(10, 2).size(), 2u);
  EXPECT_TRUE(v.Sub(20).empty());
  EXPECT_TRUE(ByteView(nullptr, 100).empty());
}

TEST(ScopeExit, RunsOnceUnlessReleased) {
  int runs = 0;
  {
    ql::ScopeExit done([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  {
    ql::ScopeExit kept([&] { ++runs; });
    kept.Release();
  }
  EXPECT_EQ(runs, 1);
}
