/*
 * Maps a file name's extension to an Office kind by looking it up, without regard to case, in
 * three fixed tables.
 */
#include "engine/printing/OfficeFileKind.h"

#include "platform/vcl/SysUtils.h"

namespace {

const char *const WordExtensions[] = {".doc", ".dot", ".rtf", ".txt",
                                      ".asc", ".ans", ".wri", ".mcw"};
const char *const ExcelExtensions[] = {".xls", ".xlw", ".xlc", ".xlt", ".xlk"};
const char *const PowerPointExtensions[] = {".ppt", ".pps", ".pot"};

template <size_t N> bool Holds(const char *const (&table)[N], const std::string &extension) {
  for (const char *entry : table)
    if (SameText(extension, entry))
      return true;
  return false;
}

} // namespace

BYTE GetOfficeFileKind(const std::string &FileName) {
  const std::string extension = ExtractFileExt(FileName);
  // A name with no extension is Other without any lookup.
  if (extension.empty())
    return OfficeKindOther;
  BYTE kind = OfficeKindOther;
  // The tables share no entry, so at most one assignment runs; for example "Report.XLS" gives
  // ".XLS", which matches ".xls" and yields OfficeKindExcel.
  if (Holds(WordExtensions, extension))
    kind = OfficeKindWord;
  if (Holds(ExcelExtensions, extension))
    kind = OfficeKindExcel;
  if (Holds(PowerPointExtensions, extension))
    kind = OfficeKindPowerPoint;
  return kind;
}
