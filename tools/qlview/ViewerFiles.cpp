/*
 * Decides by the name's extension alone, compared with SameText against a fixed list.
 */
#include "tools/qlview/ViewerFiles.h"

#include "platform/vcl/SysUtils.h"

bool ViewerCanShow(const std::string &fileName) {
  const std::string extension = ExtractFileExt(fileName);
  for (const char *e : {".emf", ".txt", ".text", ".log", ".ini", ".csv"})
    if (SameText(extension, e))
      return true;
  return false;
}
