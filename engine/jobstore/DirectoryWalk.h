#pragma once
// A directory search over the file layer that is closed on every path.
#include "platform/vcl/SysUtils.h"
#include <string>

// Calls visit(entry) for every entry matching pattern with the attribute
// mask, in the order the file system gives them; visit returns false to
// stop the walk.
template <typename Visit> void ForEachEntry(const std::string &pattern, int attr, Visit visit) {
  TSearchRec rec;
  if (FindFirst(pattern, attr, rec) != 0)
    return;
  struct Closer {
    TSearchRec &search;
    ~Closer() { FindClose(search); }
  } closer{rec};
  do {
    if (!visit(static_cast<const TSearchRec &>(rec)))
      break;
  } while (FindNext(rec) == 0);
}
