#pragma once
// The members of PowerPoint's object model that printing calls.
#include "platform/office/OfficeObject.h"

#include <string>

namespace PowerPoint {

using Office::Ref;

inline constexpr long ppPrintColor = 1;
inline constexpr long msoFalse = 0;
inline constexpr long msoCTrue = 1;

struct Slide : Office::OfficeObject {
  // Writes the slide to fileName followed by the filter's extension.
  virtual void Export(const std::string &fileName, const std::string &filterName, long scaleWidth,
                      long scaleHeight) = 0;
};

struct Slides : Office::OfficeObject {
  virtual long Count() = 0;
  virtual Ref<Slide> Item(long index) = 0;
};

struct PrintOptions : Office::OfficeObject {
  virtual std::string GetActivePrinter() = 0;
  virtual void SetActivePrinter(const std::string &printer) = 0;
  virtual void SetPrintColorType(long value) = 0;
  virtual void SetPrintInBackground(long value) = 0;
};

struct Presentation : Office::OfficeObject {
  virtual std::u16string Name() = 0;
  virtual Ref<Slides> GetSlides() = 0;
  virtual Ref<PrintOptions> GetPrintOptions() = 0;
  // Returns when the slides have been printed to the print options' printer.
  virtual void PrintOut(long from, long to, long copies, long collate) = 0;
  virtual void Close() = 0;
};

struct Presentations : Office::OfficeObject {
  virtual Ref<Presentation> Open(const std::string &fileName) = 0;
};

struct Application : Office::OfficeObject {
  virtual Ref<Presentations> GetPresentations() = 0;
  virtual void Quit() = 0;
};

} // namespace PowerPoint
