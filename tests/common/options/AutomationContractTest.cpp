/*
 * Checks the automation contract of TLocalQLServer. The tests cover raw vtable slots of the dual
 * interface, dispatch identifiers, property defaults and stored widths, late-bound names, a single
 * event sink, the type library declaration, and the conversion options record with its procedure
 * tokens. The LocalServer fixture owns one server under a temporary machine and releases it when
 * the test ends. Its Get and Put helpers go through Invoke with locale 0x409, and its I4 and Text
 * helpers build the VARIANT arguments.
 */
#include "common/QLServerLocal.h"
#include "common/QLServerTypeLib.h"
#include "common/UGlobal.h"
#include "platform/com/ComCore.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

namespace {

struct LocalServer : ::testing::Test {
  TempMachine machine;
  // The new object starts with one reference, which the destructor's Release gives up.
  TLocalQLServer *server = new TLocalQLServer;
  ~LocalServer() override { server->Release(); }

  // Reads a property with no arguments and expects a VT_I4 result, whose lVal is returned.
  LONG Get(DISPID id) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ql::TVariant r;
    EXPECT_EQ(
        server->Invoke(id, GUID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    return r.lVal;
  }
  // A property put must name its single argument DISPID_PROPERTYPUT. VariantClear then frees any
  // BSTR that Text allocated, and the HRESULT is returned so callers can check refusals.
  HRESULT Put(DISPID id, VARIANT value) {
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS dp{&value, &put, 1, 1};
    HRESULT hr =
        server->Invoke(id, GUID_NULL, 0x409, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr);
    VariantClear(&value);
    return hr;
  }
  static VARIANT I4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
  }
  static VARIANT Text(const std::string &s) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = ql::BStrFromAnsi(s);
    return x;
  }
};

// Reads the vtable pointer at the start of the object and returns the entry at the given index, so
// a test can call a method as an early-bound client would.
template <typename T> T Slot(IQLServer *s, int slot) {
  void **vtable = *reinterpret_cast<void ***>(s);
  return reinterpret_cast<T>(vtable[slot]);
}

} // namespace

// The getter in slot 75 and dispatch identifier 0x2B must report the same PageWidth, and the slots
// checked here must hold the readers and the writer named below.
TEST_F(LocalServer, Slot75IsPageWidthAsDispatchIdentifier2B) {
  server->PageWidth = 640;
  LONG viaSlot = 0;
  using Getter = HRESULT (*)(IQLServer *, LONG *);
  ASSERT_EQ(Slot<Getter>(server, 75)(server, &viaSlot), S_OK);
  EXPECT_EQ(viaSlot, 640);
  EXPECT_EQ(Get(0x2B), viaSlot);
  // The engine's other readers sit where the contract puts them.
  server->Cancelled = 1;
  server->WordHeadingLevel = 3;
  server->PrefixCharacters = "#";
  LONG v = 0;
  ASSERT_EQ(Slot<Getter>(server, 65)(server, &v), S_OK);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(Slot<Getter>(server, 81)(server, &v), S_OK);
  EXPECT_EQ(v, 3);
  using TextGetter = HRESULT (*)(IQLServer *, BSTR *);
  ql::TBStr text;
  ASSERT_EQ(Slot<TextGetter>(server, 77)(server, text.out()), S_OK);
  EXPECT_EQ(text.ansi(), "#");
  // Slot 83 is the reader of the last property, and its writer is slot 84.
  using Setter = HRESULT (*)(IQLServer *, LONG);
  ASSERT_EQ(Slot<Setter>(server, 84)(server, 33), S_OK);
  EXPECT_EQ(+server->Options.KernPercentage, 33);
}

// Reads each default through dispatch; the identifier is printed in hex when a case fails.
TEST_F(LocalServer, DefaultsOfANewObject) {
  struct {
    DISPID id;
    LONG value;
  } cases[] = {{0x0B, 1}, {0x0E, 0}, {0x2F, 10}, {0x1B, 3}, {0x1C, 2}, {0x23, 1},
               {0x1F, 1}, {0x20, 1}, {0x26, 1},  {0x2A, 0}, {0x24, 0}, {0x2B, 0}};
  for (auto &c : cases)
    EXPECT_EQ(Get(c.id), c.value) << std::hex << c.id;
  EXPECT_EQ(ShortTextToString(server->Options.HtmlExtension), ".htm");
  EXPECT_EQ(ShortTextToString(server->Options.HtmlFilename), "index");
}

// The results show the storage widths. 0x0B keeps only the low 8 bits, so 257 reads 1 and 256
// reads 0. 0x2F is 16-bit signed, so 70000 reads 70000-65536=4464 and -1 survives. A HomeURL text
// is cut to 255 characters.
TEST_F(LocalServer, StoredWidthsOfTheProperties) {
  EXPECT_EQ(Put(0x0B, I4(257)), S_OK);
  EXPECT_EQ(Get(0x0B), 1);
  EXPECT_EQ(Put(0x0B, I4(256)), S_OK);
  EXPECT_EQ(Get(0x0B), 0);
  EXPECT_EQ(Put(0x2F, I4(70000)), S_OK);
  EXPECT_EQ(Get(0x2F), 4464);
  EXPECT_EQ(Put(0x2F, I4(-1)), S_OK);
  EXPECT_EQ(Get(0x2F), -1);
  // A text argument is coerced to the declared number.
  EXPECT_EQ(Put(0x13, Text("4")), S_OK);
  EXPECT_EQ(+server->Options.NewWebPageEvery, 4);
  EXPECT_EQ(Put(0x14, Text(std::string(300, 'h'))), S_OK);
  EXPECT_EQ(ShortTextToString(server->Options.HomeURL), std::string(255, 'h'));
}

// Writing 2 reads back 0 and sets TurnTextToImages2 to 1. After writes of 1 and then 5, the
// property still reads 1 and TurnTextToImages2 is 0.
TEST_F(LocalServer, TurnTextToImagesSelectsMeasuredText) {
  EXPECT_EQ(Put(0x1D, I4(1)), S_OK);
  EXPECT_EQ(Get(0x1D), 1);
  EXPECT_EQ(Put(0x1D, I4(2)), S_OK);
  EXPECT_EQ(Get(0x1D), 0);
  EXPECT_EQ(+server->Options.TurnTextToImages2, 1);
  EXPECT_EQ(Put(0x1D, I4(1)), S_OK);
  EXPECT_EQ(Put(0x1D, I4(5)), S_OK);
  EXPECT_EQ(Get(0x1D), 1) << "5 leaves the value";
  EXPECT_EQ(+server->Options.TurnTextToImages2, 0);
}

// The lower-case name still resolves to 6, so names match without regard to case. Identifier 6 has
// no writer, so a put is refused.
TEST_F(LocalServer, LateBoundNames) {
  std::u16string name = u"printedjobcount";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  ASSERT_EQ(server->GetIDsOfNames(GUID_NULL, names, 1, 0x409, &id), S_OK);
  EXPECT_EQ(id, 6);
  EXPECT_EQ(Put(6, I4(1)), DISP_E_MEMBERNOTFOUND) << "reader only";
  std::u16string office = u"OfficeVisible";
  names[0] = office.data();
  ASSERT_EQ(server->GetIDsOfNames(GUID_NULL, names, 1, 0x409, &id), S_OK);
  EXPECT_EQ(id, 0x26);
}

// Advise checks the sink for IQLServerEvents, not just IDispatch. While one sink is held, a second
// Advise fails with 0x80040202, and Unadvise clears the server's Events.
TEST_F(LocalServer, OneEventSinkAtATime) {
  ql::ComPtr<IConnectionPoint> cp;
  ASSERT_EQ(server->FindConnectionPoint(DIID_IQLServerEvents, cp.out()), S_OK);
  DWORD c1 = 0, c2 = 0;
  TLocalQLServer *sinkObject = new TLocalQLServer; // any object answering IDispatch...
  // ...that does not answer IQLServerEvents is refused.
  EXPECT_EQ(cp->Advise(static_cast<IQLServer *>(sinkObject), &c1), CONNECT_E_CANNOTCONNECT);
  sinkObject->Release();

  // The stack sinks only count references and never free themselves. refs starts at 1, so a value
  // of 1 after Unadvise shows the server's AddRef was balanced.
  class TSink final : public IDispatch {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
      if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_IQLServerEvents) {
        *ppv = this;
        AddRef();
        return S_OK;
      }
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *,
                                     EXCEPINFO *, UINT *) override {
      return S_OK;
    }
    ULONG refs = 1;
  } a, b;
  ASSERT_EQ(cp->Advise(&a, &c1), S_OK);
  EXPECT_EQ(server->Events, &a);
  EXPECT_EQ(cp->Advise(&b, &c2), HRESULT(0x80040202));
  EXPECT_EQ(cp->Unadvise(c1), S_OK);
  EXPECT_EQ(server->Events, nullptr);
  EXPECT_EQ(a.refs, 1u);
}

// The server interface is dual and declares 78 members: 13 methods and 33 readers, each reader
// with a parameter named "Value". The events interface lists six members in its own identifier
// order.
TEST(TypeLibrary, ContentsOfTheLibrary) {
  const TTypeLibDecl &lib = QuenlithTypeLib();
  EXPECT_STREQ(lib.Name, "Quenlith");
  EXPECT_STREQ(lib.Help, "Quenlith Library");
  EXPECT_EQ(lib.MajorVersion, 3);
  EXPECT_EQ(lib.MinorVersion, 0);
  EXPECT_EQ(lib.Lcid, 0x409u);
  EXPECT_STREQ(lib.ClassHelp, "QLServer Object");
  EXPECT_EQ(std::string(QLServerProgID), std::string(lib.Name) + "." + lib.ClassName);
  // The identifiers never change between builds.
  EXPECT_EQ(ql::GuidToString(IID_IQLServer), "{6B1E4C21-3A57-4D8E-9C41-2F7A10B35E01}");
  EXPECT_EQ(ql::GuidToString(DIID_IQLServerEvents), "{6B1E4C22-3A57-4D8E-9C41-2F7A10B35E01}");
  EXPECT_EQ(ql::GuidToString(CLASS_QLServer), "{6B1E4C23-3A57-4D8E-9C41-2F7A10B35E01}");
  EXPECT_EQ(ql::GuidToString(LIBID_Quenlith), "{6B1E4C20-3A57-4D8E-9C41-2F7A10B35E01}");

  const TInterfaceDecl &s = *lib.Server;
  EXPECT_EQ(s.MemberCount, 78);
  EXPECT_STREQ(s.Help, "Dispatch interface for QLServer Object");
  EXPECT_EQ(s.Flags & TYPEFLAG_FDUAL, TYPEFLAG_FDUAL);
  int methods = 0, readers = 0;
  for (int i = 0; i < s.MemberCount; ++i) {
    const TMemberDecl &m = s.Members[i];
    // Slots start at 7 because IUnknown and IDispatch take the first seven vtable entries.
    EXPECT_EQ(m.Slot, 7 + i);
    methods += m.Kind == INVOKE_FUNC;
    if (m.Kind == INVOKE_PROPERTYGET) {
      ++readers;
      EXPECT_STREQ(m.Params[0].Name, "Value");
    }
  }
  EXPECT_EQ(methods, 13);
  EXPECT_EQ(readers, 33);

  const TInterfaceDecl &e = *lib.Events;
  EXPECT_STREQ(e.Help, "Events interface for QLServer Object");
  ASSERT_EQ(e.MemberCount, 6);
  const DISPID ids[] = {1, 2, 5, 6, 7, 3};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(e.Members[i].DispId, ids[i]);
  EXPECT_EQ(e.Members[4].ParamCount, 4);
  EXPECT_EQ(e.Members[4].Params[2].Type, VT_I4);
}

// The record's texts are length-prefixed with at most 255 characters, so SetShortText cuts a
// 257-character name to 255. HomeURL defaults to the first 255 characters of the web site setting.
TEST(ConversionOptionsRecord, TextFieldsAndDefaults) {
  TempMachine machine;
  TConversionOptions o;
  SetDefaultOptions(o);
  EXPECT_EQ(+o.AddFrames, 1);
  EXPECT_EQ(+o.AddHomeLink, 0);
  EXPECT_EQ(+o.CropPages, 1);
  EXPECT_EQ(+o.JPEGQuality, 3);
  EXPECT_EQ(+o.OnCheckCancelled, 0u);
  EXPECT_EQ(ShortTextToString(o.HomeURL), GetWebSite().substr(0, 255));
  std::string full(255, 'x');
  SetShortText(o.DocumentName, full + "yz");
  EXPECT_EQ(ShortTextToString(o.DocumentName), full);
  // The length byte alone ends the text; bytes after it are not read.
  o.HtmlFilename[0] = 2;
  o.HtmlFilename[1] = 'a';
  o.HtmlFilename[2] = 0;
  o.HtmlFilename[3] = 'c';
  EXPECT_EQ(ShortTextToString(o.HtmlFilename), std::string("a\0", 2));
}

// A registered procedure gets a nonzero token that finds it only through the finder of its own
// kind. After release the token finds nothing, and token 0 finds nothing either.
TEST(ConversionOptionsRecord, ProcedureTokens) {
  // The counter is static so the capture-free lambda can reach it and still convert to a plain
  // procedure.
  static int called = 0;
  std::uint32_t t = RegisterConversionCompleteProc([] { ++called; });
  EXPECT_NE(t, 0u);
  ASSERT_NE(FindConversionCompleteProc(t), nullptr);
  FindConversionCompleteProc(t)();
  EXPECT_EQ(called, 1);
  EXPECT_EQ(FindConversionStatusProc(t), nullptr) << "a token of another kind";
  ReleaseConversionProc(t);
  EXPECT_EQ(FindConversionCompleteProc(t), nullptr);
  EXPECT_EQ(FindCheckCancelledProc(0), nullptr);
}
