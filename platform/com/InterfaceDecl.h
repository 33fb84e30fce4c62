/*
 * Each member table is expanded three times, with different callback sets. The QL_DECL_*
 * callbacks, inside the abstract class, give pure virtual members. The QL_STUB_* callbacks give
 * static stubs that unpack a VARIANT array into a call through QL_STUB_IFACE. The QL_ROW_*
 * callbacks give TMemberDecl rows that point at those stubs. QlNumberSlots then assigns the slots.
 * Because one table drives all three, the declared slots, the rows and the stubs stay in the same
 * order; a PROP gives a reader and then a writer in each expansion. Each parameter tuple (Name,
 * Type, Dir) is pasted into keys of the QL_CTYPE, QL_ARGV and QL_VT tables.
 */
#pragma once
// Builds an interface from one member table: the abstract class (members in
// slot order), the type-information rows and a call stub per member. A
// table is a macro of the callbacks (METHOD, PROP, PROPGET):
//   METHOD(Name, dispid, "help", (Param, I4, In), (Result, I2, OutRetval))
//   PROP(Name, dispid, I4, "help")     reader and writer, adjacent slots
//   PROPGET(Name, dispid, I4, "help")  reader only
// Parameter types: I2, I4, BSTR; directions: In, Out, InOut, OutRetval.
#include "platform/com/TypeInfo.h"

#include <array>

// C types of the parameter forms.
#define QL_CTYPE_In_I2 SHORT
#define QL_CTYPE_In_I4 LONG
#define QL_CTYPE_In_BSTR BSTR
// Only In is passed by value; Out, InOut and OutRetval all become pointers, since the callee
// writes through them.
#define QL_CTYPE_Out_I2 SHORT *
#define QL_CTYPE_Out_I4 LONG *
#define QL_CTYPE_Out_BSTR BSTR *
#define QL_CTYPE_InOut_I2 SHORT *
#define QL_CTYPE_InOut_I4 LONG *
#define QL_CTYPE_InOut_BSTR BSTR *
#define QL_CTYPE_OutRetval_I2 SHORT *
#define QL_CTYPE_OutRetval_I4 LONG *
#define QL_CTYPE_OutRetval_BSTR BSTR *
// Where a stub finds each form in its argument variant.
#define QL_ARGV_In_I2 iVal
// By-value forms read a VARIANT's value field, and pointer forms read its pointer field, so
// whoever fills the argument array must set a[i] to match the parameter's form.
#define QL_ARGV_In_I4 lVal
#define QL_ARGV_In_BSTR bstrVal
#define QL_ARGV_Out_I2 piVal
#define QL_ARGV_Out_I4 plVal
#define QL_ARGV_Out_BSTR pbstrVal
#define QL_ARGV_InOut_I2 piVal
#define QL_ARGV_InOut_I4 plVal
#define QL_ARGV_InOut_BSTR pbstrVal
#define QL_ARGV_OutRetval_I2 piVal
#define QL_ARGV_OutRetval_I4 plVal
#define QL_ARGV_OutRetval_BSTR pbstrVal
// The VT codes recorded in the type-information rows for each parameter type.
#define QL_VT_I2 VT_I2
#define QL_VT_I4 VT_I4
#define QL_VT_BSTR VT_BSTR

// Up to four parameters per member.
#define QL_CAT_(a, b) a##b
// The second level makes the arguments, such as a QL_COUNT result, expand before ## pastes them.
#define QL_CAT(a, b) QL_CAT_(a, b)
// The arguments push the numbers right, so the one that lands in n is the count. Example:
// QL_COUNT(a, b) becomes QL_COUNT_(a, b, 4, 3, 2, 1, 0), and n is 2. With no arguments, __VA_OPT__
// drops the comma, giving QL_COUNT_(4, 3, 2, 1, 0), and n is 0.
#define QL_COUNT_(_1, _2, _3, _4, n, ...) n
#define QL_COUNT(...) QL_COUNT_(__VA_ARGS__ __VA_OPT__(, ) 4, 3, 2, 1, 0)
#define QL_MAP_0(m)
#define QL_MAP_1(m, a) m(0, a)
#define QL_MAP_2(m, a, b) m(0, a), m(1, b)
#define QL_MAP_3(m, a, b, c) m(0, a), m(1, b), m(2, c)
#define QL_MAP_4(m, a, b, c, d) m(0, a), m(1, b), m(2, c), m(3, d)
// Picks QL_MAP_n by the count and applies m to each tuple with its index. Example:
// QL_MAP(QL_PARAM, (X, I4, In)) gives QL_PARAM(0, (X, I4, In)), then QL_PARAM_ (X, I4, In), then
// LONG X.
#define QL_MAP(m, ...) QL_CAT(QL_MAP_, QL_COUNT(__VA_ARGS__))(m __VA_OPT__(, ) __VA_ARGS__)

// QL_PARAM ignores the index and puts the macro name before the parenthesised tuple, which makes
// the tuple its argument list.
#define QL_PARAM_(n, T, D) QL_CTYPE_##D##_##T n
#define QL_PARAM(i, t) QL_PARAM_ t
#define QL_PDECL_(n, T, D)                                                                         \
  TParamDecl {                                                                                     \
#n, QL_VT_##T, TParamDir::D                                                                    \
  }
#define QL_PDECL(i, t) QL_PDECL_ t
// Only the stubs use the index, to pick the argument slot. Example: a second parameter (Result,
// I2, OutRetval) becomes a[1].piVal.
#define QL_ARG_(i, n, T, D) a[i].QL_ARGV_##D##_##T
// QL_ARG_I adds a level of expansion, so that QL_UNPACK t splits into separate arguments before
// QL_ARG_ receives them.
#define QL_ARG(i, t) QL_ARG_I(i, QL_UNPACK t)
#define QL_ARG_I(...) QL_ARG_(__VA_ARGS__)
#define QL_UNPACK(...) __VA_ARGS__

// The abstract class's members.
#define QL_DECL_METHOD(name, id, help, ...)                                                        \
  virtual HRESULT STDMETHODCALLTYPE name(QL_MAP(QL_PARAM, __VA_ARGS__)) = 0;
// A reader takes a single OutRetval pointer named Value.
#define QL_DECL_PROPGET(name, id, type, help)                                                      \
  virtual HRESULT STDMETHODCALLTYPE get_##name(QL_CTYPE_OutRetval_##type Value) = 0;
// A property declares its reader and then its writer, in the same order as the two rows that
// QL_ROW_PROP emits.
#define QL_DECL_PROP(name, id, type, help)                                                         \
  QL_DECL_PROPGET(name, id, type, help)                                                            \
  virtual HRESULT STDMETHODCALLTYPE put_##name(QL_CTYPE_In_##type Value) = 0;

// Call stubs, in a scope where QL_STUB_IFACE names the interface class.
#define QL_STUB_METHOD(name, id, help, ...)                                                        \
  static HRESULT Stub_##name(void *self, VARIANT *a) {                                             \
    (void)a;                                                                                       \
    return static_cast<QL_STUB_IFACE *>(self)->name(QL_MAP(QL_ARG, __VA_ARGS__));                  \
  }
// Every stub has the signature (void *, VARIANT *), so a row can point at any of them. A property
// stub always uses a[0], its only argument.
#define QL_STUB_PROPGET(name, id, type, help)                                                      \
  static HRESULT Stub_get_##name(void *self, VARIANT *a) {                                         \
    return static_cast<QL_STUB_IFACE *>(self)->get_##name(a[0].QL_ARGV_OutRetval_##type);          \
  }
// The writer receives the value itself from a[0], not a pointer to it.
#define QL_STUB_PROP(name, id, type, help)                                                         \
  QL_STUB_PROPGET(name, id, type, help)                                                            \
  static HRESULT Stub_put_##name(void *self, VARIANT *a) {                                         \
    return static_cast<QL_STUB_IFACE *>(self)->put_##name(a[0].QL_ARGV_In_##type);                 \
  }

// Type-information rows; the slots are numbered afterwards (QlNumberSlots).
#define QL_ROW_METHOD(name, id, help, ...)                                                         \
  TMemberDecl{#name,                                                                               \
              id,                                                                                  \
              INVOKE_FUNC,                                                                         \
              0,                                                                                   \
              help,                                                                                \
              QL_COUNT(__VA_ARGS__),                                                               \
              {QL_MAP(QL_PDECL, __VA_ARGS__)},                                                     \
              &Stub_##name},
// Slot 0 is a placeholder until QlNumberSlots runs. The row keeps the plain name, without get_, so
// a property's reader and writer share a name and dispid and differ only in invoke kind.
#define QL_ROW_PROPGET(name, id, type, help)                                                       \
  TMemberDecl{#name,                                                                               \
              id,                                                                                  \
              INVOKE_PROPERTYGET,                                                                  \
              0,                                                                                   \
              help,                                                                                \
              1,                                                                                   \
              {TParamDecl{"Value", QL_VT_##type, TParamDir::OutRetval}},                           \
              &Stub_get_##name},
// A property gives two rows, reader then writer, matching the two slots that QL_DECL_PROP
// declares.
#define QL_ROW_PROP(name, id, type, help)                                                          \
  QL_ROW_PROPGET(name, id, type, help)                                                             \
  TMemberDecl{#name,                                                                               \
              id,                                                                                  \
              INVOKE_PROPERTYPUT,                                                                  \
              0,                                                                                   \
              help,                                                                                \
              1,                                                                                   \
              {TParamDecl{"Value", QL_VT_##type, TParamDir::In}},                                  \
              &Stub_put_##name},
// Rows of a dispatch-only interface (events): no slots, no stubs.
#define QL_EVENT_ROW(name, id, help, ...)                                                          \
  TMemberDecl{                                                                                     \
      #name,  id, INVOKE_FUNC, -1, help, QL_COUNT(__VA_ARGS__), {QL_MAP(QL_PDECL, __VA_ARGS__)},   \
      nullptr},

// The members of a dual interface follow IUnknown's three and IDispatch's
// four slots.
inline constexpr int FirstDualSlot = 7;
// Overwrites each row's Slot with 7 plus its index. Example: a table of PROP X then METHOD Y gives
// rows with slots 7 (get X), 8 (put X) and 9 (Y). Being constexpr, it can number a table at
// compile time.
template <size_t N>
constexpr std::array<TMemberDecl, N> QlNumberSlots(std::array<TMemberDecl, N> rows) {
  for (size_t i = 0; i < N; ++i)
    rows[i].Slot = FirstDualSlot + int(i);
  return rows;
}
