#include "engine/jobstore/DeadFiles.h"
#include "common/UGlobal.h"
#include "engine/jobstore/DirectoryWalk.h"
#include "engine/jobstore/SpoolReaders.h"
#include "platform/base/ScopeExit.h"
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

  // Calls remove(stem, path) for each file of the extension, its name in
  // lower case without the extension, that nothing holds and nothing has
  // written for a while. A file written just now may be between being
  // written and being held again.
  template <typename Remove> void Walk(const std::string &extension, Remove remove) {
    ForEachEntry(S + "*" + extension, Files, [&](const TSearchRec &e) {
      const std::string path = S + e.Name;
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
