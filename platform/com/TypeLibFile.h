#pragma once
// The type library as a text file generated from the declaration tables:
// one line for the library, one per interface and its members, one for the
// class. Late-bound clients of other languages read it for the names,
// directions and types of parameters and for the event names.
#include "platform/com/TypeInfo.h"

#include <string>
#include <vector>

namespace ql {

struct TTypeLibText {
  std::string Name;
  std::string Help;
  GUID LibId;
  WORD MajorVersion;
  WORD MinorVersion;
  LCID Lcid;
  std::vector<const TInterfaceDecl *> Interfaces;
  std::string ClassName;
  std::string ClassHelp;
  CLSID ClassId;
  std::string DefaultInterface;
  std::string SourceInterface;
};

std::string TypeLibText(const TTypeLibText &library);

} // namespace ql
