/*
 * Renders a TTypeLibText as the plain-text type library. It writes one library line, then for each
 * interface a header line and one indented line per member with its parameters, and ends with one
 * coclass line. The helpers map enum values to fixed words and wrap help strings in double quotes,
 * inserting the text as given.
 */
#include "platform/com/TypeLibFile.h"

#include "platform/com/Guid.h"

#include <cstdio>

namespace ql {

namespace {

std::string Quoted(const std::string &text) {
  return "\"" + text + "\"";
}

// Any invoke kind other than the three property kinds, INVOKE_FUNC included, is written as
// "method".
const char *KindName(INVOKEKIND kind) {
  switch (kind) {
  case INVOKE_PROPERTYGET:
    return "propget";
  case INVOKE_PROPERTYPUT:
    return "propput";
  case INVOKE_PROPERTYPUTREF:
    return "propputref";
  default:
    return "method";
  }
}

// Only these six parameter types have names. Any other VARTYPE, including by-reference or array
// forms, prints as UNKNOWN, so a new parameter type needs a case here.
const char *TypeName(VARTYPE type) {
  switch (type) {
  case VT_I2:
    return "I2";
  case VT_I4:
    return "I4";
  case VT_BSTR:
    return "BSTR";
  case VT_BOOL:
    return "BOOL";
  case VT_R8:
    return "R8";
  case VT_DISPATCH:
    return "DISPATCH";
  default:
    return "UNKNOWN";
  }
}

const char *DirName(TParamDir dir) {
  switch (dir) {
  case TParamDir::In:
    return "in";
  case TParamDir::Out:
    return "out";
  case TParamDir::InOut:
    return "inout";
  case TParamDir::OutRetval:
    return "retval";
  }
  // Reached only by a TParamDir value outside the four enumerators.
  return "in";
}

std::string Version(WORD major, WORD minor) {
  // For example major 1 and minor 0 give "1.0".
  return std::to_string(major) + "." + std::to_string(minor);
}

} // namespace

std::string TypeLibText(const TTypeLibText &lib) {
  char lcid[16];
  // "0x" plus upper-case hex. The 16 bytes hold the longest 32-bit value, "0xFFFFFFFF", with its
  // terminator.
  std::snprintf(lcid, sizeof lcid, "0x%X", unsigned(lib.Lcid));
  std::string text = "library " + lib.Name + " " + GuidToString(lib.LibId) + " " +
                     Version(lib.MajorVersion, lib.MinorVersion) + " " + lcid + " " +
                     Quoted(lib.Help) + "\n";
  for (const TInterfaceDecl *d : lib.Interfaces) {
    // TKIND_INTERFACE is written as interface, and every other kind, TKIND_DISPATCH among them, as
    // dispinterface.
    const bool dual = d->Kind == TKIND_INTERFACE;
    text += std::string(dual ? "interface " : "dispinterface ") + d->Name + " " +
            GuidToString(d->Iid) + " " + Version(d->MajorVersion, d->MinorVersion) + " " +
            Quoted(d->Help) + "\n";
    // Members and Params are read as arrays of MemberCount and ParamCount entries. Each parameter
    // is appended as name:type:direction, for example " Index:I4:in".
    for (int i = 0; i < d->MemberCount; ++i) {
      const TMemberDecl &m = d->Members[i];
      text += "  member " + std::to_string(m.Slot) + " " + m.Name + " " + std::to_string(m.DispId) +
              " " + KindName(m.Kind) + " " + Quoted(m.Help);
      for (int p = 0; p < m.ParamCount; ++p)
        text += std::string(" ") + m.Params[p].Name + ":" + TypeName(m.Params[p].Type) + ":" +
                DirName(m.Params[p].Dir);
      text += "\n";
    }
  }
  // The coclass line repeats the library's version numbers and names its default and source
  // interfaces by name, not by id.
  text += "coclass " + lib.ClassName + " " + GuidToString(lib.ClassId) + " " +
          Version(lib.MajorVersion, lib.MinorVersion) + " " + Quoted(lib.ClassHelp) +
          " default=" + lib.DefaultInterface + " source=" + lib.SourceInterface + "\n";
  return text;
}

} // namespace ql
