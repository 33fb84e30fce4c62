#pragma once
// The members of Excel's object model that printing calls; the members that
// take a locale identifier are given the caller's.
#include "platform/base/WinTypes.h"
#include "platform/office/OfficeObject.h"

#include <string>

namespace Excel {

using Office::Ref;

inline constexpr long xlDoNotSaveChanges = 2;

struct Workbook : Office::OfficeObject {
  // Returns when the workbook has been printed to the named printer.
  virtual void PrintOut(long copies, bool preview, const std::string &activePrinter, LCID lcid) = 0;
  virtual void Close(long saveChanges, LCID lcid) = 0;
};

struct Workbooks : Office::OfficeObject {
  virtual Ref<Workbook> Open(const std::string &fileName, bool updateLinks, LCID lcid) = 0;
};

struct Application : Office::OfficeObject {
  virtual void SetVisible(bool value, LCID lcid) = 0;
  virtual Ref<Workbooks> GetWorkbooks() = 0;
  virtual void Quit() = 0;
};

} // namespace Excel
