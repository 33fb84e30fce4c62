#include "engine/jobstore/JobStore.h"
#include "common/UGlobal.h"
#include "engine/jobstore/DirectoryWalk.h"
#include "engine/jobstore/SpoolFileClaim.h"
#include "engine/jobstore/SpoolReaders.h"
#include "platform/base/WinNls.h"
#include "platform/base/WinSystem.h"
#include "platform/base/WinTime.h"
#include "platform/fs/HostPath.h"
#include "platform/vcl/Classes.h"
#include <algorithm>
#include <optional>

std::mutex JobNameLock;

namespace {

std::string WithBackslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

bool HasDotComponent(const std::string &path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos)
      end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "." || part == "..")
      return true;
    start = end + 1;
  }
  return false;
}

// Deletes a consumed spool file. A read-only one (a copy from a read-only
// medium, say) would otherwise stay and become a new job at every scan, so
// its attribute is cleared first; never through a link, whose attribute
// would be the file it reaches, outside the spool folder.
void DeleteIfExists(const std::string &fileName) {
  if (!FileExists(fileName) || DeleteFile(fileName) || !IsFileOfItsOwn(fileName))
    return;
  const int attr = FileGetAttr(fileName);
  if (attr != -1 && (attr & faReadOnly) != 0 && FileSetAttr(fileName, attr & ~faReadOnly) == 0)
    DeleteFile(fileName);
}

// True when the file starts as a ZIP archive does, as an XPS document
// that a printer driver of that kind spools.
bool IsZipArchive(const std::string &fileName) {
  try {
    TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
    unsigned char head[4] = {};
    return file.Read(head, sizeof(head)) == int(sizeof(head)) && head[0] == 'P' && head[1] == 'K' &&
           head[2] == 3 && head[3] == 4;
  } catch (const Exception &) {
    return false;
  }
}

// Moves a spool file whose pages are not all in a job out of the scan's
// way, under a name that says why: "incomplete_" when a job holds some of
// its pages, "unreadable_" when it gave none, with the extension ".xps" for
// an XPS document and ".spool" otherwise. Nothing a user printed is lost,
// and the next scan does not take it again. The name it went to, or empty
// when it cannot be moved.
std::string SetAsideSpoolFile(const std::string &spoolFolder, const std::string &spoolFile,
                              bool jobWritten, bool xps) {
  const std::string reason = jobWritten ? "incomplete_" : "unreadable_";
  const std::string extension = xps ? ".xps" : ".spool";
  // Scanners in other processes may set files aside at the same time: a
  // name taken meanwhile moves on to the next number.
  for (int k = 1; k < 100000; ++k) {
    const std::string target = spoolFolder + reason + IntToStr(k) + extension;
    if (FileExists(target))
      continue;
    if (RenameFile(spoolFile, target))
      return target;
    if (!FileExists(target))
      return {};
  }
  return {};
}

std::string Pages(int n) {
  return IntToStr(n) + (n == 1 ? " page" : " pages");
}

// The Windows version this system has no spool-file reader for.
std::string VersionText() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info))
    return "an unknown Windows version (the version query failed)";
  const std::string number =
      IntToStr(int(info.dwMajorVersion)) + "." + IntToStr(int(info.dwMinorVersion));
  if (info.dwPlatformId == VER_PLATFORM_WIN32_NT)
    return "Windows NT " + number;
  return "Windows " + number + " (platform " + IntToStr(int(info.dwPlatformId)) + ")";
}

// Why a spool file is kept: what its reading gave and what it lacked.
std::string KeptReason(const TSpoolReading &reading, bool xps) {
  if (xps)
    return "an XPS document, which is not converted";
  std::string lacks;
  if (reading.RefusedPages > 0)
    lacks = Pages(reading.RefusedPages) + " that do not load as metafiles";
  if (reading.Damaged)
    lacks += std::string(lacks.empty() ? "" : ", and ") + "it is damaged or cut short";
  if (lacks.empty())
    lacks = "it holds no page";
  if (reading.JobWritten)
    return "only part of it could be read (its job holds " + Pages(reading.Pages) + "): " + lacks;
  return "no page could be read from it: " + lacks;
}

void Note(std::vector<TSpoolFileNote> *notes, TSpoolFileNote note) {
  if (notes != nullptr)
    notes->push_back(std::move(note));
}

} // namespace

bool IsFileInFolder(const std::string &path, const std::string &folder) {
  const std::string p = WithBackslashes(path);
  const std::string f = WithBackslashes(folder);
  if (f.empty() || HasDotComponent(p))
    return false;
  const std::size_t slash = p.find_last_of('\\');
  if (slash == std::string::npos || slash + 1 == p.size())
    return false;
  const std::string hostFolder = ql::ToHostPath(f);
  return !hostFolder.empty() && ql::ToHostPath(p.substr(0, slash + 1)) == hostFolder;
}

std::string NextJobFileName() {
  const std::string S = GetSpoolFolder();
  std::lock_guard<std::mutex> lock(JobNameLock);
  int n = 1;
  while (FileExists(S + IntToStr(n) + ".dat"))
    ++n;
  return S + IntToStr(n) + ".dat";
}

bool ProcessSpoolFile(const std::string &spoolFolder, const TSearchRec &entry, std::int16_t &count,
                      std::vector<TSpoolFileNote> *notes) {
  const std::string path = spoolFolder + entry.Name;
  if (LowerCase(path).find(".spl") == std::string::npos)
    return false;
  const std::string base = ChangeFileExt(path, "");
  if (DirectoryExists(base) || !FileExists(path) || IsFileLocked(path, true))
    return false;
  const BYTE family = GetOSFamily();
  TSpoolFileClaim claim;
  if (!claim.Take(spoolFolder, path))
    return false;
  const std::string renamed = claim.Base();
  if (family != osWin9x)
    DeleteIfExists(base + ".shd");
  TSpoolReading reading;
  std::string reason;
  switch (family) {
  case osNT4:
    ConvertNTSpoolFile(renamed + ".spl", &reading, claim.Held());
    break;
  case osWin2000:
    Convert2kSpoolFile(renamed + ".spl", &reading, claim.Held());
    break;
  case osWin9x:
    Convert9xSpoolFile(renamed + ".spl", &reading, claim.Held());
    break;
  default:
    // Kept whole until it is read on a system that has a reader for it.
    reading.KeepSpoolFile = true;
    reason = "not read: there is no spool-file reader for " + VersionText();
    break;
  }
  // A job the system could not write (a full disk, say) leaves the spool
  // file as it is, under its reading name, for the next scan.
  if (!reading.WriteError.empty()) {
    claim.Release();
    Note(notes, {path, renamed + ".spl", "no job could be made: " + reading.WriteError, true});
    return false;
  }
  // The job is in place (the readers save it whole) before the spool file
  // goes; a scan that dies before leaves the spool file to the next one. A
  // spool file that holds pages no job holds is kept under a name that says
  // why. One that cannot be moved aside stays to be read again, unless a
  // job holds some of its pages: read again, it would give that job a
  // second time.
  if (reading.KeepSpoolFile) {
    claim.Release([&](const std::string &spoolFile) {
      const bool xps = IsZipArchive(spoolFile);
      if (reason.empty())
        reason = KeptReason(reading, xps);
      std::string kept = SetAsideSpoolFile(spoolFolder, spoolFile, reading.JobWritten, xps);
      if (kept.empty() && reading.JobWritten)
        DeleteIfExists(spoolFile);
      else if (kept.empty())
        kept = spoolFile;
      Note(notes, {path, kept, reason, false});
    });
  } else {
    claim.Consume();
    claim.Release(DeleteIfExists); // a link, which was never held
  }
  DeleteIfExists(renamed + ".shd");
  if (DirectoryExists(renamed))
    RemoveDir(renamed);
  count = static_cast<std::int16_t>(count + 1);
  return true;
}

bool OpenJobForDocument(const std::u16string &documentName, TSpoolFile *job) {
  if (documentName.empty() || job == nullptr)
    return false;
  std::string wanted = ql::WideToAnsi(documentName);
  StripExtension(wanted);
  const std::string S = GetSpoolFolder();
  struct Best {
    std::string path;
    FILETIME created;
  };
  std::optional<Best> best;
  ForEachEntry(S + "*.dat", faAnyFile, [&](const TSearchRec &rec) {
    const std::string path = S + rec.Name;
    if (!FileExists(path) || !job->Open(path))
      return true;
    std::string name = FieldText(job->Header.DocumentName, sizeof(job->Header.DocumentName));
    StripExtension(name);
    const FILETIME created = rec.FindData.ftCreationTime;
    if (SameText(name, wanted) && (!best || CompareFileTime(&best->created, &created) <= 0))
      best = Best{path, created};
    job->Close();
    return true;
  });
  return best && job->OpenForEdit(best->path);
}
