#include "engine/jobstore/DeadFiles.h"
#include "common/UGlobal.h"
#include "engine/jobstore/DirectoryWalk.h"
#include "engine/jobstore/SpoolReaders.h"
#include "platform/base/ScopeExit.h"
#include "platform/base/WinSystem.h"
#include "platform/base/WinTime.h"
#include "platform/spooler/WinSpool.h"
#include "platform/vcl/SysUtils.h"
#include <cstdio>
#include <vector>

namespace {

constexpr int Files = faReadOnly | faHidden | faArchive;

bool AllDigits(const std::string &text) {
  return !text.empty() && text.size() <= 9 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// "N_K", two numbers with an underscore between them.
bool IsNumberPair(const std::string &text) {
  const std::size_t bar = text.find('_');
  return bar != std::string::npos && AllDigits(text.substr(0, bar)) &&
         AllDigits(text.substr(bar + 1));
}

bool EndsWith(const std::string &text, const std::string &tail) {
  return text.size() > tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// T + "save.tmp", "act.tmp", "job.tmp", "pag.tmp" of a job object, and
// T + "_" + k + ".tmp", page k of a reader (stem: the name before ".tmp").
bool IsTemporaryStem(const std::string &stem) {
  for (const std::string kind : {"save", "act", "job", "pag"})
    if (EndsWith(stem, kind))
      return AllDigits(stem.substr(0, stem.size() - kind.size()));
  return IsNumberPair(stem);
}

ULONGLONG FileTimeValue(const FILETIME &t) {
  return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

bool Held(const std::string &path) {
  return FileExists(path) && IsFileLocked(path, false);
}

// The queue entry of a print whose writer is gone; the spooler removes it
// with the print's files.
void RemoveQueueEntry(const std::string &number) {
  std::string name = GetPrinterName();
  HANDLE printer = nullptr;
  if (!OpenPrinterA(name.data(), &printer, nullptr))
    return;
  const ql::ScopeExit close([printer] { ClosePrinter(printer); });
  SetJobA(printer, DWORD(std::stoul(number)), 0, nullptr, JOB_CONTROL_DELETE);
}

// The entries of the product's printer queue.
std::vector<JOB_INFO_1A> QueueEntries(HANDLE printer, std::vector<BYTE> &texts) {
  DWORD needed = 0, returned = 0;
  EnumJobsA(printer, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &returned);
  if (!needed)
    return {};
  texts.assign(needed, 0);
  if (!EnumJobsA(printer, 0, 0xFFFFFFFF, 1, texts.data(), needed, &needed, &returned))
    return {};
  const auto *first = reinterpret_cast<const JOB_INFO_1A *>(texts.data());
  return std::vector<JOB_INFO_1A>(first, first + returned);
}

bool IsWin9x() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// "emf" and the hexadecimal number of a 9x page metafile (stem: the name
// before ".tmp").
bool IsPageMetafileStem(const std::string &stem) {
  return stem.size() > 3 && stem.size() <= 7 && stem.compare(0, 3, "emf") == 0 &&
         stem.find_first_not_of("0123456789abcdef", 3) == std::string::npos;
}

// Whether a folder holds a spool file, finished or not: a waiting one names
// page metafiles, and an unfinished one may be a live print's.
bool HoldsSpoolFile(const std::string &folder) {
  bool found = false;
  for (const char *pattern : {"*.spl", "*.tmp"})
    ForEachEntry(folder + pattern, Files, [&](const TSearchRec &e) {
      const std::string lower = LowerCase(e.Name);
      found = found || EndsWith(lower, ".spl") || AllDigits(lower.substr(0, lower.size() - 4));
      return !found;
    });
  return found;
}

// The spool folders of every printer, where the prints that may name a
// page metafile lie.
std::vector<std::string> PrinterSpoolFolders() {
  DWORD needed = 0, returned = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned);
  std::vector<BYTE> records(needed);
  if (!needed ||
      !EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, records.data(), needed, &needed, &returned))
    return {};
  std::vector<std::string> folders;
  const auto *printers = reinterpret_cast<const PRINTER_INFO_4A *>(records.data());
  for (DWORD i = 0; i < returned; ++i)
    folders.push_back(ql::spool::PrinterSpoolFolder(printers[i].pPrinterName));
  return folders;
}

std::string JobNumber(DWORD id) {
  char number[16];
  std::snprintf(number, sizeof number, "%05u", unsigned(id));
  return number;
}

class TDeadFileSweep {
public:
  explicit TDeadFileSweep(const std::string &spoolFolder) : S(spoolFolder) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    WrittenBefore = FileTimeValue(now) - ULONGLONG(DeadFileMinutes) * 60 * 10000000;
  }

  void Run() {
    // Unfinished prints before companions: a print's companion is left
    // without its spool file once the print is gone.
    Walk(".tmp", [](const std::string &stem, const std::string &path) {
      if (IsTemporaryStem(stem)) {
        DeleteFile(path);
      } else if (AllDigits(stem)) {
        RemoveQueueEntry(stem);
        if (FileExists(path))
          DeleteFile(path);
      }
    });
    RemoveEntriesWithoutSpoolFile();
    RemoveDeadPageMetafiles();
    Walk(".pag", [this](const std::string &stem, const std::string &path) {
      const bool numberHeld =
          IsNumberPair(stem) && Held(S + stem.substr(0, stem.find('_')) + "pag.tmp");
      if ((AllDigits(stem) || IsNumberPair(stem)) && !numberHeld)
        DeleteFile(path);
    });
    Walk(".shd", [this](const std::string &stem, const std::string &path) {
      if (AllDigits(stem) && !FileExists(S + stem + ".spl") && !FileExists(S + stem + ".tmp"))
        DeleteFile(path);
    });
  }

private:
  // Queue entries still spooling, made a while ago, whose print has no
  // spool file at all: its program ended between making the entry and
  // making the file. The spooler tells from the missing file that the
  // writer has gone.
  void RemoveEntriesWithoutSpoolFile() {
    std::string name = GetPrinterName();
    HANDLE printer = nullptr;
    if (!OpenPrinterA(name.data(), &printer, nullptr))
      return;
    const ql::ScopeExit close([printer] { ClosePrinter(printer); });
    SYSTEMTIME local{};
    GetLocalTime(&local);
    FILETIME now{};
    SystemTimeToFileTime(&local, &now);
    const ULONGLONG madeBefore = FileTimeValue(now) - ULONGLONG(DeadFileMinutes) * 60 * 10000000;
    std::vector<BYTE> texts;
    for (const JOB_INFO_1A &entry : QueueEntries(printer, texts)) {
      FILETIME submitted{};
      const std::string number = JobNumber(entry.JobId);
      if ((entry.Status & JOB_STATUS_SPOOLING) &&
          SystemTimeToFileTime(&entry.Submitted, &submitted) &&
          FileTimeValue(submitted) < madeBefore && !FileExists(S + number + ".tmp") &&
          !FileExists(S + number + ".spl"))
        SetJobA(printer, entry.JobId, 0, nullptr, JOB_CONTROL_DELETE);
    }
  }

  // The 9x spooler's page metafiles of killed prints, in its page folder.
  // A live print closes each page file once the page is written and names
  // it only in its unfinished spool file, which it holds; a waiting spool
  // file names its own. So none goes while a spool file is in the product's
  // spool folder, in any printer's or in the page folder.
  void RemoveDeadPageMetafiles() {
    if (!IsWin9x())
      return;
    const std::string pages = ql::spool::Win9xPageFolder();
    std::vector<std::string> folders = PrinterSpoolFolders();
    folders.insert(folders.end(), {S, pages});
    for (const std::string &folder : folders)
      if (HoldsSpoolFile(folder))
        return;
    Walk(pages, ".tmp", [](const std::string &stem, const std::string &path) {
      if (IsPageMetafileStem(stem))
        DeleteFile(path);
    });
  }

  // Calls remove(stem, path) for each file of the extension, its name in
  // lower case without the extension, that nothing holds and nothing has
  // written for a while. A file written just now may be between being
  // written and being held again.
  template <typename Remove> void Walk(const std::string &extension, Remove remove) {
    Walk(S, extension, remove);
  }
  template <typename Remove>
  void Walk(const std::string &folder, const std::string &extension, Remove remove) {
    ForEachEntry(folder + "*" + extension, Files, [&](const TSearchRec &e) {
      const std::string path = folder + e.Name;
      const std::string lower = LowerCase(e.Name);
      if (EndsWith(lower, extension) && FileTimeValue(e.FindData.ftLastWriteTime) < WrittenBefore &&
          IsFileOfItsOwn(path) && !IsFileLocked(path, false))
        remove(lower.substr(0, lower.size() - extension.size()), path);
      return true;
    });
  }

  std::string S;
  ULONGLONG WrittenBefore = 0;
};

} // namespace

void RemoveDeadFiles(const std::string &spoolFolder) {
  TDeadFileSweep(spoolFolder).Run();
}
