/*
 * Exercises IDispatch support built from a member table. TEST_COUNTER_MEMBERS is expanded three
 * ways: into the declarations of ICounter, once under QL_STUB_IFACE, and into rows that
 * QlNumberSlots numbers with vtable slots. Those rows and IID_ICounter make the type information
 * CounterInfo. TCounter implements the members directly and forwards GetIDsOfNames and Invoke to
 * DispGetIDsOfNames and DispInvoke over CounterInfo. The tests check name lookup, argument
 * coercion and order, by-reference write-back, error reporting and a single-sink connection point
 * through TSource.
 */
#include "platform/com/ComCore.h"
#include "platform/com/InterfaceDecl.h"
#include "platform/vcl/SysUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

// A small dual interface built the way the product's interfaces are.
#define TEST_COUNTER_MEMBERS(METHOD, PROP, PROPGET)                                                \
  METHOD(Reset, 0x01, "Sets the value to zero")                                                    \
  PROP(Value, 0x02, I4, "The value")                                                               \
  PROPGET(Doubled, 0x07, I4, "Twice the value")                                                    \
  METHOD(AddTo, 0x03, "Adds", (Amount, I4, In), (Total, I4, OutRetval))                            \
  METHOD(Describe, 0x04, "Text", (Prefix, BSTR, In), (Level, I2, InOut), (Text, BSTR, OutRetval))  \
  PROP(Label, 0x05, BSTR, "A label")                                                               \
  METHOD(Fail, 0x06, "Raises")

class ICounter : public IDispatch {
public:
  // The order of the members here fixes their vtable order after IDispatch's seven methods, and
  // the slot numbers in the rows must match it.
  TEST_COUNTER_MEMBERS(QL_DECL_METHOD, QL_DECL_PROP, QL_DECL_PROPGET)
};

namespace {
#define QL_STUB_IFACE ICounter
TEST_COUNTER_MEMBERS(QL_STUB_METHOD, QL_STUB_PROP, QL_STUB_PROPGET)
#undef QL_STUB_IFACE
constexpr auto CounterRows =
    QlNumberSlots(std::array{TEST_COUNTER_MEMBERS(QL_ROW_METHOD, QL_ROW_PROP, QL_ROW_PROPGET)});
constexpr IID IID_ICounter = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
// TYPEFLAG_FDUAL marks the interface as dual: it can be called through its vtable as well as
// through Invoke.
constexpr TInterfaceDecl CounterDecl = {
    "ICounter", IID_ICounter,   TKIND_INTERFACE,    TYPEFLAG_FDUAL,         1,
    0,          "Test counter", CounterRows.data(), int(CounterRows.size())};
// CounterInfo is one global shared by every TCounter, and GetTypeInfo hands out its address
// without adding a reference.
TTypeInfo CounterInfo(CounterDecl);

static_assert(ql::MemberIndexOfSlot(CounterDecl, 7) == 0);
// Reset takes slot 7, the first after IUnknown's three and IDispatch's four. The property Value
// makes rows 1 and 2 at slots 8 and 9, so row 3 is the reader of Doubled at slot 10 with DispId
// 0x07.
static_assert(CounterRows[3].Slot == 10 && CounterRows[3].DispId == 0x07);

class TCounter final : public ICounter {
public:
  // All three interfaces are answered with the same ICounter pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ICounter) {
      *ppv = static_cast<ICounter *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Release never deletes. Every TCounter here lives on the stack, and tests read refs to see
  // whether other code dropped its references.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
    *n = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **t) override {
    *t = &CounterInfo;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *names, UINT n, LCID,
                                          DISPID *ids) override {
    return DispGetIDsOfNames(&CounterInfo, names, n, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *dp,
                                   VARIANT *result, EXCEPINFO *e, UINT *argErr) override {
    return DispInvoke(static_cast<ICounter *>(this), &CounterInfo, id, flags, dp, result, e,
                      argErr);
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    value = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Value(LONG *v) override {
    *v = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Value(LONG v) override {
    value = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Doubled(LONG *v) override {
    *v = value * 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddTo(LONG amount, LONG *total) override {
    value += amount;
    *total = value;
    return S_OK;
  }
  // Level is in and out: its incoming value is appended to the text, then it is raised by one,
  // which the by-reference test reads back.
  HRESULT STDMETHODCALLTYPE Describe(BSTR prefix, SHORT *level, BSTR *text) override {
    *text = ql::BStrFromAnsi(ql::AnsiFromBStr(prefix) + std::to_string(*level));
    *level = SHORT(*level + 1);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Label(BSTR *v) override {
    *v = ql::BStrFromAnsi(label);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Label(BSTR v) override {
    label = ql::AnsiFromBStr(v);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Fail() override {
    // SafeCall turns the thrown EOleSysError into its code. Through Invoke, the same failure
    // arrives as DISP_E_EXCEPTION with the message in the EXCEPINFO.
    return ql::SafeCall([] { throw EOleSysError("counter broke", E_FAIL); });
  }
  LONG value = 0;
  std::string label;
  std::atomic<ULONG> refs{1};
};

VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

} // namespace

TEST(Dispatch, VtableSlotsFollowTheTable) {
  TCounter c;
  // Slot 10 is the reader of Doubled, read straight from the vtable.
  using Getter = HRESULT (*)(ICounter *, LONG *);
  // The first pointer-sized word of the object is its vtable pointer, and indexing it with the
  // row's Slot reaches get_Doubled.
  void **vtable = *reinterpret_cast<void ***>(static_cast<ICounter *>(&c));
  c.value = 21;
  LONG v = 0;
  ASSERT_EQ(reinterpret_cast<Getter>(vtable[CounterRows[3].Slot])(&c, &v), S_OK);
  EXPECT_EQ(v, 42);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ql::TVariant r;
  // Invoke with Doubled's DispId must reach the same reader, so both give 42.
  ASSERT_EQ(c.Invoke(0x07, GUID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, v);
}

TEST(Dispatch, NamesIgnoreCaseAndParametersGetTheirPositions) {
  TCounter c;
  // Names match without regard to case. After the member name, each further name is one of its
  // parameters, whose id is its zero-based position: Level is Describe's second parameter, so it
  // gets 1.
  std::u16string n0 = u"dEsCrIbE", n1 = u"level", n2 = u"nope";
  LPOLESTR names[] = {n0.data(), n1.data(), n2.data()};
  DISPID ids[3];
  EXPECT_EQ(c.GetIDsOfNames(GUID_NULL, names, 2, 0x409, ids), S_OK);
  EXPECT_EQ(ids[0], 0x04);
  EXPECT_EQ(ids[1], 1);
  // One unknown name fails the whole call, and that name's entry is set to DISPID_UNKNOWN.
  EXPECT_EQ(c.GetIDsOfNames(GUID_NULL, names, 3, 0x409, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);
  std::u16string missing = u"Missing";
  LPOLESTR one[] = {missing.data()};
  EXPECT_EQ(c.GetIDsOfNames(GUID_NULL, one, 1, 0x409, ids), DISP_E_UNKNOWNNAME);
}

TEST(Dispatch, PropertyPutGetAndCoercion) {
  TCounter c;
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_BSTR;
  arg.bstrVal = ql::BStrFromAnsi("123");
  DISPID put = DISPID_PROPERTYPUT;
  // A property put carries the new value as the one named argument, DISPID_PROPERTYPUT. The BSTR
  // "123" is coerced to the I4 the writer takes.
  DISPPARAMS dp{&arg, &put, 1, 1};
  EXPECT_EQ(c.Invoke(0x02, GUID_NULL, 0x409, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(c.value, 123);
  VariantClear(&arg);
  // A reader-only property has no writer.
  VARIANT v = I4(1);
  DISPPARAMS dp2{&v, &put, 1, 1};
  EXPECT_EQ(c.Invoke(0x07, GUID_NULL, 0x409, DISPATCH_PROPERTYPUT, &dp2, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // A put without the named value argument.
  DISPPARAMS dp3{&v, nullptr, 1, 0};
  EXPECT_EQ(c.Invoke(0x02, GUID_NULL, 0x409, DISPATCH_PROPERTYPUT, &dp3, nullptr, nullptr, nullptr),
            DISP_E_PARAMNOTOPTIONAL);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = ql::BStrFromAnsi("x");
  DISPPARAMS dp4{&text, nullptr, 1, 0};
  // argErr starts at 99 so the test can see it overwritten with the index of the argument that
  // failed coercion, here the only one.
  UINT argErr = 99;
  ql::TVariant r;
  EXPECT_EQ(c.Invoke(0x03, GUID_NULL, 0x409, DISPATCH_METHOD, &dp4, &r, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  VariantClear(&text);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // AddTo has one In parameter, so a call with none is a bad count.
  EXPECT_EQ(c.Invoke(0x03, GUID_NULL, 0x409, DISPATCH_METHOD, &none, &r, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(c.Invoke(0x55, GUID_NULL, 0x409, DISPATCH_METHOD, &none, &r, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
}

TEST(Dispatch, ArgumentsArriveInReverseOrderWithByRefWriteBack) {
  TCounter c;
  SHORT level = 4;
  VARIANT args[2];
  VariantInit(&args[0]);
  args[0].vt = VT_BYREF | VT_I2; // last parameter first
  args[0].piVal = &level;
  VariantInit(&args[1]);
  args[1].vt = VT_BSTR;
  args[1].bstrVal = ql::BStrFromAnsi("L");
  // rgvarg holds the arguments in reverse order, last parameter first, so args[1] is Prefix and
  // args[0] is Level. With 4 in, the text is "L4" and level is written back as 5.
  DISPPARAMS dp{args, nullptr, 2, 0};
  ql::TVariant r;
  ASSERT_EQ(c.Invoke(0x04, GUID_NULL, 0x409, DISPATCH_METHOD, &dp, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(ql::AnsiFromBStr(r.bstrVal), "L4");
  EXPECT_EQ(level, 5);
  // A reference to a variant receives the new value as a variant.
  VARIANT held = I4(9);
  // The referenced VARIANT holds I4 9, which reaches the member as 9. The raised value 10 is
  // stored back with the parameter's type, I2.
  args[0].vt = VT_BYREF | VT_VARIANT;
  args[0].pvarVal = &held;
  ql::TVariant r2;
  ASSERT_EQ(c.Invoke(0x04, GUID_NULL, 0x409, DISPATCH_METHOD, &dp, &r2, nullptr, nullptr), S_OK);
  EXPECT_EQ(ql::AnsiFromBStr(r2.bstrVal), "L9");
  EXPECT_EQ(held.vt, VT_I2);
  EXPECT_EQ(held.iVal, 10);
  VariantClear(&args[1]);
}

TEST(Dispatch, MemberErrorsBecomeExceptionInfo) {
  TCounter c;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXCEPINFO e;
  // With an EXCEPINFO, the failure comes back as DISP_E_EXCEPTION and the record holds the
  // member's code and message. The caller must free the record's three strings.
  EXPECT_EQ(c.Invoke(0x06, GUID_NULL, 0x409, DISPATCH_METHOD, &none, nullptr, &e, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(e.scode, E_FAIL);
  EXPECT_EQ(ql::AnsiFromBStr(e.bstrDescription), "counter broke");
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrSource);
  SysFreeString(e.bstrHelpFile);
  // Without an exception record the member's own code comes back, and the
  // description waits in the thread's error information.
  EXPECT_EQ(c.Invoke(0x06, GUID_NULL, 0x409, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            E_FAIL);
  // OleCheck raises on the failing code with the message left in the thread's error information.
  // Afterwards GetErrorInfo finds none, because that information has been taken.
  try {
    OleCheck(E_FAIL);
    FAIL();
  } catch (const EOleSysError &err) {
    EXPECT_EQ(err.Message(), "counter broke");
    EXPECT_EQ(err.ErrorCode, E_FAIL);
  }
  IErrorInfo *none2 = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &none2), S_FALSE);
  // SafeCall gives E_UNEXPECTED for an exception that is not an EOleSysError, and for an
  // EOleSysError whose code is not a failure code, such as 5.
  EXPECT_EQ(ql::SafeCall([] { throw std::runtime_error("plain"); }), E_UNEXPECTED);
  EXPECT_EQ(ql::SafeCall([] { throw EOleSysError("positive", 5); }), E_UNEXPECTED);
  // Clears any error information left on the thread so later tests start without it.
  SetErrorInfo(0, nullptr);
}

TEST(Guid, TextFormRoundTrip) {
  GUID g = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
  OLECHAR buffer[39];
  // The text form is 38 characters plus a terminator. A buffer of 38 fails with 0, and a buffer of
  // 39 succeeds, returning the count including the terminator.
  EXPECT_EQ(StringFromGUID2(g, buffer, 38), 0);
  ASSERT_EQ(StringFromGUID2(g, buffer, 39), 39);
  EXPECT_EQ(std::u16string(buffer), u"{0123ABCD-4567-89EF-FEDC-BA9876543210}");
  CLSID back{};
  // Lowercase hex is accepted. A short last group or missing braces makes CLSIDFromString return
  // CO_E_CLASSSTRING, while IIDFromString reports a bad digit as E_INVALIDARG.
  EXPECT_EQ(CLSIDFromString(u"{0123abcd-4567-89ef-fedc-ba9876543210}", &back), S_OK);
  EXPECT_TRUE(back == g);
  EXPECT_EQ(CLSIDFromString(u"{0123abcd-4567-89ef-fedc-ba987654321}", &back), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString(u"0123abcd-4567-89ef-fedc-ba9876543210", &back), CO_E_CLASSSTRING);
  EXPECT_EQ(IIDFromString(u"{0123abcd-4567-89ef-fedc-ba98765432g0}", &back), E_INVALIDARG);
}

namespace {
class TSource final : public IConnectionPointContainer {
public:
  TSource()
      : point(this, IID_ICounter, TConnectionPoint::ckSingle, [this](IUnknown *s) {
          sink = s;
          ++changes;
        }) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (riid == IID_IUnknown || riid == IID_IConnectionPointContainer) {
      *ppv = static_cast<IConnectionPointContainer *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints **e) override {
    return CreateConnectionPointEnumerator({&point}, e);
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint **cp) override {
    *cp = nullptr;
    if (riid != IID_ICounter)
      return CONNECT_E_NOCONNECTION;
    *cp = &point;
    // The point is a member, so its address is handed out with an added reference for the caller's
    // ComPtr to release.
    point.AddRef();
    return S_OK;
  }
  TConnectionPoint point;
  IUnknown *sink = nullptr;
  int changes = 0;
  // Starts at 1 and never deletes, as in TCounter.
  ULONG refs = 1;
};
} // namespace

TEST(ConnectionPoint, OneSinkAtATime) {
  TSource source;
  TCounter sinkA, sinkB;
  ql::ComPtr<IConnectionPoint> cp;
  ASSERT_EQ(source.FindConnectionPoint(IID_ICounter, cp.out()), S_OK);
  DWORD cookie = 0, cookie2 = 0;
  ASSERT_EQ(cp->Advise(&sinkA, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(source.sink, static_cast<IUnknown *>(static_cast<ICounter *>(&sinkA)));
  EXPECT_EQ(cp->Advise(&sinkB, &cookie2), CONNECT_E_CANNOTCONNECT);
  ql::ComPtr<IEnumConnections> e;
  ASSERT_EQ(cp->EnumConnections(e.out()), S_OK);
  CONNECTDATA cd[2];
  ULONG fetched = 0;
  // Asking for two entries when only one connection exists gives S_FALSE with fetched 1. The
  // returned CONNECTDATA holds a reference the test must release.
  EXPECT_EQ(e->Next(2, cd, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(cd[0].dwCookie, cookie);
  cd[0].pUnk->Release();
  e.reset();
  // A cookie the point never issued is refused, and the sink stays connected until the real cookie
  // is used.
  EXPECT_EQ(cp->Unadvise(cookie + 7), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(cp->Unadvise(cookie), S_OK);
  EXPECT_EQ(source.sink, nullptr);
  EXPECT_EQ(source.changes, 2);
  EXPECT_EQ(sinkA.refs, 1u) << "the point released the sink";
  // A sink without the events interface is refused.
  class TPlain final : public IUnknown {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **ppv) override {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    // Fixed counts, since TPlain lives on the stack and must never be freed through Release.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
  } plain;
  // The single place is free again, yet TPlain answers no interface, so Advise still refuses it.
  EXPECT_EQ(cp->Advise(&plain, &cookie2), CONNECT_E_CANNOTCONNECT);
}
