// FindFirst/FindNext/FindClose over the directory search of the file layer.
#include "platform/vcl/SysUtils.h"

namespace {

// Moves to the next entry whose attributes fit; 0 or the Win32 error.
int FindMatching(TSearchRec &rec) {
  // Entries carrying any excluded attribute are skipped. When the search runs out, the Win32 error
  // from FindNextFileA is returned.
  while (rec.FindData.dwFileAttributes & DWORD(rec.ExcludeAttr)) {
    if (!FindNextFileA(rec.FindHandle, &rec.FindData))
      return int(GetLastError());
  }
  FILETIME local;
  WORD date = 0, time = 0;
  FileTimeToLocalFileTime(&rec.FindData.ftLastWriteTime, &local);
  FileTimeToDosDateTime(&local, &date, &time);
  // Time packs the DOS date into the high 16 bits and the DOS time into the low 16, both taken
  // from the local last-write time.
  rec.Time = int((DWORD(date) << 16) | time);
  rec.Size = (long long)(ULONGLONG(rec.FindData.nFileSizeHigh) << 32 | rec.FindData.nFileSizeLow);
  rec.Attr = int(rec.FindData.dwFileAttributes);
  rec.Name = rec.FindData.cFileName;
  return 0;
}

} // namespace

int FindFirst(const std::string &path, int attr, TSearchRec &rec) {
  const int special = faHidden | faSysFile | faVolumeID | faDirectory;
  // Special attributes not asked for in attr are excluded, and plain files always match. For
  // example, attr = faDirectory skips hidden, system and volume entries but keeps directories.
  rec.ExcludeAttr = ~attr & special;
  rec.FindHandle = FindFirstFileA(path.c_str(), &rec.FindData);
  if (rec.FindHandle == INVALID_HANDLE_VALUE)
    return int(GetLastError());
  int result = FindMatching(rec);
  // A failed search closes its own handle and marks it invalid.
  if (result != 0)
    FindClose(rec);
  return result;
}

int FindNext(TSearchRec &rec) {
  if (!FindNextFileA(rec.FindHandle, &rec.FindData))
    return int(GetLastError());
  return FindMatching(rec);
}

void FindClose(TSearchRec &rec) {
  if (rec.FindHandle != INVALID_HANDLE_VALUE) {
    // This is the Win32 FindClose on the raw handle. Resetting FindHandle makes a second call do
    // nothing.
    FindClose(rec.FindHandle);
    rec.FindHandle = INVALID_HANDLE_VALUE;
  }
}
