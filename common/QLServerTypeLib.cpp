/*
 * Turns the shared member table into the typed stubs, the numbered IQLServer rows, the event rows,
 * both interface declarations and the library record. It then checks at compile time that the
 * numbered slots match the constants the engine reads.
 */
#include "common/QLServerTypeLib.h"

#include <cstring>

namespace {

#define QL_STUB_IFACE IQLServer
QL_ISERVER_MEMBERS(QL_STUB_METHOD, QL_STUB_PROP, QL_STUB_PROPGET)
#undef QL_STUB_IFACE

constexpr auto ServerRows =
    QlNumberSlots(std::array{QL_ISERVER_MEMBERS(QL_ROW_METHOD, QL_ROW_PROP, QL_ROW_PROPGET)});
constexpr auto EventRows = std::array{QL_ISERVEREVENTS_MEMBERS(QL_EVENT_ROW)};

// Version 3.0 and flagged dual and OLE-automation, so callers may bind through the vtable or
// through IDispatch.
constexpr TInterfaceDecl ServerDecl = {
    "IQLServer",
    IID_IQLServer,
    TKIND_INTERFACE,
    WORD(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE),
    3,
    0,
    "Dispatch interface for QLServer Object",
    ServerRows.data(),
    int(ServerRows.size())};

constexpr TInterfaceDecl EventsDecl = {"IQLServerEvents",
                                       DIID_IQLServerEvents,
                                       TKIND_DISPATCH,
                                       TYPEFLAG_FDISPATCHABLE,
                                       3,
                                       0,
                                       "Events interface for QLServer Object",
                                       EventRows.data(),
                                       int(EventRows.size())};

// Exact, case-sensitive comparison usable in constant expressions; it stops at the first
// difference or at the shared end, so "Cancel" and "Cancelled" differ.
constexpr bool SameText(const char *a, const char *b) {
  while (*a && *a == *b)
    ++a, ++b;
  return *a == *b;
}

// Kind matters because a read-write property has two rows, a reader and a setter; an unknown name
// gives -1, which fails its assertion.
constexpr int SlotOf(const char *name, INVOKEKIND kind) {
  for (const TMemberDecl &m : ServerRows)
    if (SameText(m.Name, name) && m.Kind == kind)
      return m.Slot;
  return -1;
}

// The engine's fixed slots and the table's length hold the contract.
static_assert(ServerRows.size() == IQLServerSlotCount - FirstDualSlot);
// Methods start at 7, after IUnknown's three slots and IDispatch's four, and the 78 rows end at
// 84.
static_assert(SlotOf("CleanPrintQueue", INVOKE_FUNC) == 7);
static_assert(SlotOf("AddFrames", INVOKE_PROPERTYGET) == 15);
static_assert(SlotOf("StartPrint", INVOKE_FUNC) == 53);
static_assert(SlotOf("Cancelled", INVOKE_PROPERTYGET) == SlotCancelled);
static_assert(SlotOf("PageWidth", INVOKE_PROPERTYGET) == SlotPageWidth);
static_assert(SlotOf("PrefixCharacters", INVOKE_PROPERTYGET) == SlotPrefixCharacters);
static_assert(SlotOf("PrefixSectionCharacters", INVOKE_PROPERTYGET) == SlotPrefixSectionCharacters);
static_assert(SlotOf("WordHeadingLevel", INVOKE_PROPERTYGET) == SlotWordHeadingLevel);
static_assert(SlotOf("KernPercentage", INVOKE_PROPERTYPUT) == 84);

const TTypeLibDecl TypeLib = {
    "Quenlith", "Quenlith Library", LIBID_Quenlith, 3, 0, 0x409, &ServerDecl, &EventsDecl,
    "QLServer", "QLServer Object",  CLASS_QLServer};

// These are static objects that live for the whole program; the accessors below return their
// addresses.
TTypeInfo ServerInfo(ServerDecl);
TTypeInfo EventsInfo(EventsDecl);

} // namespace

const TInterfaceDecl &IQLServerDecl() {
  return ServerDecl;
}
const TInterfaceDecl &IQLServerEventsDecl() {
  return EventsDecl;
}
const TTypeLibDecl &QuenlithTypeLib() {
  return TypeLib;
}
ITypeInfo *IQLServerTypeInfo() {
  return &ServerInfo;
}
ITypeInfo *IQLServerEventsTypeInfo() {
  return &EventsInfo;
}
