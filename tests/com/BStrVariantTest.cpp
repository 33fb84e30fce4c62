/*
 * Tests BSTR allocation and VARIANT coercion in the platform's COM layer. A BSTR points at its
 * first character, with a 4-byte byte count just before it and a zero character after the last;
 * null counts as the empty string. The coercion table runs VariantChangeTypeEx on each case. For
 * successes it turns the result back into a BSTR and compares the text, so each expected string is
 * the value after that round trip.
 */
#include "platform/com/BStr.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(BStr, LengthPrefixAndTerminator) {
  BSTR s = SysAllocString(u"abc");
  ASSERT_NE(s, nullptr);
  DWORD prefix;
  // The prefix holds the length in bytes, not characters: three UTF-16 characters make 6.
  std::memcpy(&prefix, reinterpret_cast<char *>(s) - 4, 4);
  EXPECT_EQ(prefix, 6u);
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 6u);
  SysFreeString(s);
}

TEST(BStr, NullIsEmptyAndEmbeddedZerosCount) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  // The length comes from the prefix, not a search for zero, so the embedded zero counts among the
  // three characters.
  BSTR z = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(z), 3u);
  SysFreeString(z);
  // With a null source the string is still allocated at the asked length. Only its first character
  // and the terminator at index 2 are checked.
  BSTR blank = SysAllocStringLen(nullptr, 2);
  EXPECT_EQ(blank[0], 0);
  EXPECT_EQ(blank[2], 0);
  SysFreeString(blank);
}

TEST(BStr, AnsiRoundTripUsesCodePage1252) {
  // The bytes 0x80, 0x93 and 0x94 must map through code page 1252 and back unchanged; 0x80 becomes
  // U+20AC at index 5, as checked below.
  std::string text = "Caf\xE9 \x80 \x93x\x94";
  BSTR s = ql::BStrFromAnsi(text);
  EXPECT_EQ(s[3], u'\u00E9');
  EXPECT_EQ(s[5], u'\u20AC');
  EXPECT_EQ(ql::AnsiFromBStr(s), text);
  SysFreeString(s);
  EXPECT_EQ(ql::AnsiFromBStr(nullptr), "");
}

namespace {
VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
VARIANT R8(double v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_R8;
  x.dblVal = v;
  return x;
}
VARIANT Str(const std::string &s) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  x.bstrVal = ql::BStrFromAnsi(s);
  return x;
}
} // namespace

TEST(Variant, CoercionTable) {
  struct Case {
    VARIANT src;
    VARTYPE to;
    HRESULT hr;
    std::string expect; // value after coercion to BSTR, for successes
  };
  VARIANT empty, null, err, boolTrue;
  VariantInit(&empty);
  VariantInit(&null);
  null.vt = VT_NULL;
  VariantInit(&err);
  err.vt = VT_ERROR;
  err.scode = DISP_E_PARAMNOTFOUND;
  VariantInit(&boolTrue);
  boolTrue.vt = VT_BOOL;
  boolTrue.boolVal = VARIANT_TRUE;
  // Ties from double to integer round to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2, and "1.5"
  // as text gives 2. True reads back as -1, and a nonzero integer such as 7 becomes true.
  Case cases[] = {
      {empty, VT_I4, S_OK, "0"},
      {empty, VT_BSTR, S_OK, ""},
      {null, VT_I4, DISP_E_TYPEMISMATCH, ""},
      {null, VT_EMPTY, S_OK, ""},
      {err, VT_I4, DISP_E_TYPEMISMATCH, ""},
      {err, VT_BSTR, DISP_E_TYPEMISMATCH, ""},
      {I4(70000), VT_I2, DISP_E_OVERFLOW, ""},
      {I4(-5), VT_I2, S_OK, "-5"},
      {R8(2.5), VT_I4, S_OK, "2"},
      {R8(3.5), VT_I4, S_OK, "4"},
      {R8(-2.5), VT_I2, S_OK, "-2"},
      {R8(1e12), VT_I4, DISP_E_OVERFLOW, ""},
      {boolTrue, VT_I4, S_OK, "-1"},
      {boolTrue, VT_BSTR, S_OK, "-1"},
      {I4(7), VT_BOOL, S_OK, "-1"},
      {Str(" 42 "), VT_I4, S_OK, "42"},
      {Str("1.5"), VT_I2, S_OK, "2"},
      {Str("abc"), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {Str("99999"), VT_I2, DISP_E_OVERFLOW, ""},
      {Str("true"), VT_BOOL, S_OK, "-1"},
      {Str("False"), VT_BOOL, S_OK, "0"},
      {Str(""), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {R8(0.25), VT_BSTR, S_OK, "0.25"},
      {I4(3), VT_NULL, DISP_E_TYPEMISMATCH, ""},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.expect + " to vt " + std::to_string(c.to));
    VARIANT out;
    VariantInit(&out);
    // The source is only read. Each case's source is cleared at the end of the loop, which frees
    // the BSTRs that Str made.
    EXPECT_EQ(VariantChangeTypeEx(&out, &c.src, 0x409, 0, c.to), c.hr);
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(out.vt, c.to);
      if (c.to != VT_EMPTY && c.to != VT_NULL) {
        VARIANT text;
        VariantInit(&text);
        ASSERT_EQ(VariantChangeTypeEx(&text, &out, 0x409, 0, VT_BSTR), S_OK);
        EXPECT_EQ(ql::AnsiFromBStr(text.bstrVal), c.expect);
        VariantClear(&text);
      }
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY) << "a failed coercion leaves the target alone";
    }
    VariantClear(&out);
    VariantClear(&c.src);
  }
}

TEST(Variant, ByRefIsReadThroughAndCopyIsDeep) {
  LONG target = 1234;
  VARIANT ref;
  VariantInit(&ref);
  // VT_BYREF with VT_I4 makes the variant point at target, and the coercion reads the LONG through
  // that pointer.
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &target;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeTypeEx(&out, &ref, 0x409, 0, VT_BSTR), S_OK);
  EXPECT_EQ(ql::AnsiFromBStr(out.bstrVal), "1234");
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &out), S_OK);
  // VariantCopy gives the copy its own BSTR, so clearing out leaves the copy readable.
  EXPECT_NE(copy.bstrVal, out.bstrVal);
  VariantClear(&out);
  EXPECT_EQ(ql::AnsiFromBStr(copy.bstrVal), "1234");
  // In place, the old string is freed and replaced.
  ASSERT_EQ(VariantChangeTypeEx(&copy, &copy, 0x409, 0, VT_I4), S_OK);
  EXPECT_EQ(copy.lVal, 1234);
  // A by-reference type cannot be a coercion target, even when the value itself would convert.
  EXPECT_EQ(VariantChangeTypeEx(&copy, &copy, 0x409, 0, VT_BYREF | VT_I4), DISP_E_TYPEMISMATCH);
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 77;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}
