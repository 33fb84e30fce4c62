/*
 * Lists, reads and sets the automation object's conversion properties for qlconvert's command
 * line. The list is built once from the QL_ISERVER_MEMBERS declaration, without the host-owned
 * names, and keeps each property's name, type and help text. ListConversionProperties prints each
 * property with its default, read through the object's get_ methods. SetConversionProperty refuses
 * host-owned and unknown names, checks the value by type, yes/no and range, and only then sets it
 * by name through GetIDsOfNames and Invoke. Every name comparison ignores case.
 */
#include "samples/qlconvert/ConversionProperties.h"

#include "platform/base/WinNls.h"
#include "platform/com/BStr.h"
#include "platform/com/ComCore.h"
#include "platform/com/OleErrors.h"
#include "platform/com/Variant.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace {

// Set by qlconvert from its arguments and the job: OutputFolder, PageCount;
// Cancelled would stop every conversion at its first page.
bool HostOwned(const char *name) {
  // The comparison ignores case, so "outputfolder" is refused as well.
  return strcasecmp(name, "OutputFolder") == 0 || strcasecmp(name, "PageCount") == 0 ||
         strcasecmp(name, "Cancelled") == 0;
}

// Bounds are inclusive; the name is matched without case.
struct Range {
  const char *name;
  long low, high;
};

// Values outside these ranges give no useful conversion; the automation
// object stores them as its clients set them, the command line refuses them.
constexpr Range kRanges[] = {
    {"ImageType", 0, 2},
    {"JPEGQuality", -1, 10},
    {"NewWebPageEvery", 1, 0x7FFFFFFF},
    {"BuildTableOfContents", 0, 3},
};

// Properties that are yes or no: 1 or 0.
constexpr const char *kYesNo[] = {
    "AddFrames",
    "CropPages",
    "AddNavBarTop",
    "AddHomeLink",
    "AddLogo",
    "AddPageNumbers",
    "AddBorder",
    "AddNavBarBottom",
    "JoinText",
    "UseNetscapePalette",
    "TurnTextToImages",
    "FlatFolderStructure",
    "SingleBackgroundImage",
    "ExtractWordHeadings",
    "UseOfficeAutomation",
    "OfficeVisible",
    "QuickViewPrinting",
};

bool IsYesNo(const char *name) {
  for (const char *yesNo : kYesNo)
    if (strcasecmp(yesNo, name) == 0)
      return true;
  return false;
}

// Returns a pointer into the static list, so it stays valid for the life of the program; the
// result is null when no property has the name.
const ConversionProperty *Find(const std::string &name) {
  for (const ConversionProperty &p : ConversionProperties())
    if (strcasecmp(p.name, name.c_str()) == 0)
      return &p;
  return nullptr;
}

// Empty when the value suits the property, else the reason.
std::string CheckValue(const ConversionProperty &property, const std::string &value) {
  // Text properties take any value; only integers are checked.
  if (std::string(property.type) != "integer")
    return {};
  char *end = nullptr;
  // errno is cleared so that a number too large for long, which strtol reports as ERANGE, is
  // refused rather than clamped.
  errno = 0;
  const long number = std::strtol(value.c_str(), &end, 10);
  // Refuses empty text and trailing characters: both "5 " and "x" fail.
  if (value.empty() || *end || errno)
    return std::string(property.name) + " takes a whole number, not \"" + value + "\"";
  // Yes/no properties accept only 0 and 1, and this is checked before any range.
  if (IsYesNo(property.name) && number != 0 && number != 1)
    return std::string(property.name) + " is yes or no: 1 or 0, not " + value;
  for (const Range &range : kRanges) {
    if (strcasecmp(range.name, property.name) != 0)
      continue;
    // JPEGQuality 11 gives "JPEGQuality must be from -1 to 10, not 11"; NewWebPageEvery 0 gives
    // "must be at least 1", because its upper bound is the largest LONG.
    if (number < range.low || number > range.high)
      return std::string(property.name) + " must be " +
             (range.high == 0x7FFFFFFF
                  ? "at least " + std::to_string(range.low)
                  : "from " + std::to_string(range.low) + " to " + std::to_string(range.high)) +
             ", not " + value;
  }
  return {};
}

std::string TextDefault(HRESULT hr, BSTR text) {
  std::string value = SUCCEEDED(hr) ? "\"" + ql::AnsiFromBStr(text) + "\"" : "?";
  // The string is freed whether or not the call succeeded; SysFreeString accepts null.
  SysFreeString(text);
  return value;
}

std::string NumberDefault(HRESULT hr, LONG number) {
  return SUCCEEDED(hr) ? std::to_string(number) : "?";
}

std::string DefaultOf(TLocalQLServer &server, const ConversionProperty &property) {
// QL_ISERVER_MEMBERS takes three macros; here only the middle one, for properties, expands to
// code, and the other two expand to nothing.
#define QL_DEFAULT_NONE(...)
// Each property becomes an if that compares the name and returns the result of the matching
// getter, so at most one branch runs. The type picks QL_DEFAULT_I4 or QL_DEFAULT_BSTR, and the
// braces keep each branch's locals apart.
#define QL_DEFAULT_PROP(pname, id, ptype, help)                                                    \
  if (std::string(property.name) == #pname) {                                                      \
    QL_DEFAULT_##ptype(pname)                                                                      \
  }
#define QL_DEFAULT_I4(pname)                                                                       \
  LONG number = 0;                                                                                 \
  HRESULT hr = server.get_##pname(&number);                                                        \
  return NumberDefault(hr, number);
#define QL_DEFAULT_BSTR(pname)                                                                     \
  BSTR text = nullptr;                                                                             \
  HRESULT hr = server.get_##pname(&text);                                                          \
  return TextDefault(hr, text);
  QL_ISERVER_MEMBERS(QL_DEFAULT_NONE, QL_DEFAULT_PROP, QL_DEFAULT_NONE)
#undef QL_DEFAULT_BSTR
#undef QL_DEFAULT_I4
#undef QL_DEFAULT_PROP
#undef QL_DEFAULT_NONE
  return "?";
}

} // namespace

const std::vector<ConversionProperty> &ConversionProperties() {
  // The lambda runs once, on the first call; the names and help texts are literals, so the stored
  // pointers stay valid.
  static const std::vector<ConversionProperty> properties = [] {
    std::vector<ConversionProperty> all;
#define QL_LIST_NONE(...)
#define QL_LIST_TYPE_I4 "integer"
#define QL_LIST_TYPE_BSTR "text"
#define QL_LIST_PROP(pname, id, ptype, help)                                                       \
  if (!HostOwned(#pname))                                                                          \
    all.push_back({#pname, QL_LIST_TYPE_##ptype, help});
    QL_ISERVER_MEMBERS(QL_LIST_NONE, QL_LIST_PROP, QL_LIST_NONE)
#undef QL_LIST_PROP
#undef QL_LIST_TYPE_BSTR
#undef QL_LIST_TYPE_I4
#undef QL_LIST_NONE
    return all;
  }();
  return properties;
}

void ListConversionProperties(TLocalQLServer &server, std::FILE *out) {
  // Columns are padded to 24, 8 and 10 characters; a longer value pushes the rest of its line to
  // the right.
  std::fprintf(out, "%-24s %-8s %-10s %s\n", "PROPERTY", "TYPE", "DEFAULT", "MEANING");
  for (const ConversionProperty &p : ConversionProperties())
    std::fprintf(out, "%-24s %-8s %-10s %s\n", p.name, IsYesNo(p.name) ? "yes/no" : p.type,
                 DefaultOf(server, p).c_str(), p.help);
}

std::string SetConversionProperty(TLocalQLServer &server, const std::string &name,
                                  const std::string &value) {
  // Host-owned names are refused before the lookup, so they get a reason of their own.
  if (HostOwned(name.c_str()))
    return name + " is set by qlconvert itself";
  const ConversionProperty *property = Find(name);
  if (!property)
    return "no property " + name + " (qlconvert --list-properties lists them)";
  if (std::string reason = CheckValue(*property, value); !reason.empty())
    return reason;
  // The lookup uses the declared name rather than the caller's spelling, which may differ in case.
  std::u16string wide = ql::AnsiToWide(property->name);
  LPOLESTR names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(server.GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
    return "no property " + name;
  ql::TVariant arg;
  // The value is passed as text in a BSTR variant after it has passed CheckValue.
  arg.vt = VT_BSTR;
  arg.bstrVal = ql::BStrFromAnsi(value);
  DISPID put = DISPID_PROPERTYPUT;
  // A property put needs the named argument DISPID_PROPERTYPUT; the one argument here is that
  // named one.
  DISPPARAMS dp{&arg, &put, 1, 1};
  HRESULT hr = server.Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &dp, nullptr,
                             nullptr, nullptr);
  if (FAILED(hr))
    return "cannot set " + name + " to " + value + ": " + OleErrorText(hr);
  return {};
}
