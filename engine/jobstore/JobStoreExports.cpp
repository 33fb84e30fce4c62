/*
 * Implements the job store's C exports over the spool folder. Each export checks its pointers,
 * runs a body from the anonymous namespace inside GuardExport, and turns a caught error into a
 * neutral result: zero, ERR_EXCEPTION, an empty text or an empty list. The bodies walk the "*.spl"
 * and "*.dat" names of GetSpoolFolder() through ForEachFileOfItsOwn, so that a linked name is
 * never counted, listed or passed on as a job. Short strings go out through StoreShortString, with
 * the length in their first byte.
 */
#include "engine/jobstore/JobStoreExports.h"
#include "common/UGlobal.h"
#include "engine/jobstore/DeadFiles.h"
#include "engine/jobstore/DirectoryWalk.h"
#include "engine/jobstore/ErrorCodes.h"
#include "engine/jobstore/ExportGuard.h"
#include "engine/jobstore/JobStore.h"
#include "engine/jobstore/SpoolFile.h"
#include "engine/jobstore/SpoolReaders.h"
#include <algorithm>
#include <cstring>

namespace {

// Attribute mask of the walks that count files only.
constexpr int FilesOnly = faReadOnly | faHidden | faSysFile | faArchive; // 39

void StoreShortString(unsigned char *buffer, const std::string &text, std::size_t maxLength) {
  // The length is the least of the text, the caller's maxLength and the 255 that one byte holds:
  // "unknown" with maxLength 4 stores 4, then "unkn".
  const std::size_t n = std::min({text.size(), maxLength, std::size_t{255}});
  buffer[0] = static_cast<unsigned char>(n);
  std::memcpy(buffer + 1, text.data(), n);
}

// The walks pass over names that are links: a link in the spool folder may
// reach any file, another machine's job or none at all.
template <typename Visit>
void ForEachFileOfItsOwn(const std::string &pattern, int attr, Visit visit) {
  const std::string folder = ExtractFilePath(pattern);
  ForEachEntry(pattern, attr, [&](const TSearchRec &entry) {
    // For a link, the || skips visit and answers true, so the walk goes on past it; for any other
    // name, visit's answer decides whether the walk continues.
    return IsLinkedFile(folder + entry.Name) || visit(entry);
  });
}

int CountEntries(const std::string &pattern, int attr) {
  int count = 0;
  ForEachFileOfItsOwn(pattern, attr, [&](const TSearchRec &) {
    ++count;
    return true;
  });
  return count;
}

} // namespace

// The exports' bodies; an error raised in one (a product folder that
// cannot be read, a failing file system) is caught by its export.

void ScanSpoolFolder(std::int16_t &count, std::vector<TSpoolFileNote> *notes) {
  const std::string S = GetSpoolFolder();
  RemoveDeadFiles(S);
  std::vector<TSpoolFileNote> mine;
  // Without a caller's vector the notes still gather in a local one, because the loop reads the
  // last note to decide whether to stop.
  std::vector<TSpoolFileNote> &found = notes ? *notes : mine;
  ForEachEntry(S + "*.spl", faAnyFile, [&](const TSearchRec &entry) {
    const std::size_t before = found.size();
    ProcessSpoolFile(S, entry, count, &found);
    // The walk stops only when this file added a note and that note is a write failure; a file
    // that added no note, or one kept aside, lets the next file be taken.
    return found.size() == before || !found.back().WriteFailed;
  });
}

namespace {

std::int32_t CountPrintedJobs() {
  const std::string S = GetSpoolFolder();
  // FilesOnly leaves out folders, so a folder whose name ends in ".spl" or ".dat" is not counted.
  return CountEntries(S + "*.spl", FilesOnly) + CountEntries(S + "*.dat", FilesOnly);
}

std::int16_t ReadJobInfo(std::int32_t *pageCount, unsigned char *documentName, BYTE maxLength,
                         const std::string &path) {
  if (!FileExists(path))
    return ERR_FILE_NOT_FOUND;
  // A link answers like a file in use, so a job is never read through a name that may reach a file
  // outside the spool folder.
  if (IsFileLocked(path, false) || IsLinkedFile(path))
    return ERR_FILE_LOCKED;
  TSpoolFile job;
  // A file that does not open as a job also answers ERR_FILE_LOCKED, the code the header gives for
  // "not a job".
  if (!job.Open(path))
    return ERR_FILE_LOCKED;
  if (pageCount != nullptr)
    *pageCount = job.PageCount();
  if (documentName != nullptr)
    StoreShortString(documentName,
                     FieldText(job.Header.DocumentName, sizeof(job.Header.DocumentName)),
                     maxLength);
  job.Close();
  return ERR_NONE;
}

void ResetJobInfo(std::int32_t *pageCount, unsigned char *documentName, BYTE maxLength) {
  if (pageCount != nullptr)
    *pageCount = 0;
  if (documentName != nullptr)
    StoreShortString(documentName, "unknown", maxLength);
}

std::int16_t WalkPrintedJobs(TEnumPrintedJobsCallback callback) {
  const std::string S = GetSpoolFolder();
  std::int16_t answer = 0;
  ForEachFileOfItsOwn(S + "*.dat", faAnyFile, [&](const TSearchRec &entry) {
    const std::string path = S + entry.Name;
    answer = callback(path.c_str());
    // Any non-zero answer from the callback ends the walk and is returned; with no job at all the
    // answer stays 0.
    return answer == 0;
  });
  return answer;
}

std::string LastPrintedJob() {
  const std::string S = GetSpoolFolder();
  std::string latestPath;
  bool found = false;
  unsigned latest = 0;
  ForEachFileOfItsOwn(S + "*.dat", faAnyFile, [&](const TSearchRec &entry) {
    const std::string path = S + entry.Name;
    const auto date = static_cast<unsigned>(entry.Time);
    // Only a strictly greater time replaces the choice, so among equal times the first one walked
    // is kept; found makes the first job not in use win even when its time is 0.
    if (FileExists(path) && !IsFileLocked(path, false) && (!found || date > latest)) {
      found = true;
      latest = date;
      latestPath = path;
    }
    return true;
  });
  return latestPath;
}

// The job list and the number of jobs in it.
std::string PrintedJobList(std::int32_t &jobs) {
  const std::string S = GetSpoolFolder();
  std::string list;
  jobs = 0;
  ForEachFileOfItsOwn(S + "*.dat", faAnyFile, [&](const TSearchRec &entry) {
    list += S + entry.Name + "\r\n";
    ++jobs;
    return true;
  });
  return list;
}

void DeleteJobFile(const std::string &path) {
  // Only a ".dat" name directly inside the spool folder is deleted; any other path, one with a "."
  // or ".." component, or another extension is ignored without an error.
  if (!IsFileInFolder(path, GetSpoolFolder()) || !SameText(ExtractFileExt(path), ".dat"))
    return;
  if (FileExists(path) && !IsFileLocked(path, false) && !IsLinkedFile(path))
    DeleteFile(path);
}

} // namespace

extern "C" {

std::int16_t WINAPI ScanForPrintedJobs() {
  // A failure ends the scan; the spool files taken before it are counted.
  std::int16_t count = 0;
  // count is incremented by ScanSpoolFolder for each file taken, so the files taken before an
  // error stay in the result.
  GuardExport([&] { ScanSpoolFolder(count); });
  return count;
}

std::int32_t WINAPI GetPrintedJobCount() {
  return GuardExport(std::int32_t{0}, [] { return CountPrintedJobs(); });
}

std::int16_t WINAPI ExtractPrintedJobInfo(std::int32_t *pageCount, unsigned char *documentName,
                                          BYTE maxLength, const char *jobFileName) {
  // The outputs are reset before the guard so that even an error leaves defined values, and again
  // after a failure, since ReadJobInfo may already have written the page count.
  ResetJobInfo(pageCount, documentName, maxLength);
  const std::int16_t code = GuardExport(ERR_EXCEPTION, [&] {
    // A null name becomes an empty path rather than being dereferenced.
    return ReadJobInfo(pageCount, documentName, maxLength, jobFileName ? jobFileName : "");
  });
  if (code != ERR_NONE)
    ResetJobInfo(pageCount, documentName, maxLength);
  return code;
}

std::int16_t WINAPI EnumPrintedJobs(TEnumPrintedJobsCallback callback) {
  if (callback == nullptr)
    return ERR_NO_CALLBACK;
  return GuardExport(ERR_EXCEPTION, [&] { return WalkPrintedJobs(callback); });
}

void WINAPI GetLastPrintedJob(unsigned char *jobFileName) {
  if (jobFileName == nullptr)
    return;
  std::string latest;
  if (!GuardExport([&] { latest = LastPrintedJob(); }))
    latest.clear();
  StoreShortString(jobFileName, latest, 255);
}

std::int32_t WINAPI GetPrintedJobs(char *buffer, std::int32_t bufferSize) {
  // A list that cannot be made is an empty list.
  std::int32_t jobs = 0;
  std::string list;
  if (!GuardExport([&] { list = PrintedJobList(jobs); })) {
    list.clear();
    jobs = 0;
  }
  // needed counts the terminating zero: a list of 26 characters needs 27 bytes.
  const auto needed = static_cast<std::int32_t>(list.size() + 1);
  if (buffer == nullptr)
    return needed;
  // The caller learns the size to allocate; the buffer gets an empty text only when it has room
  // for that one byte, and a bufferSize of 0 or less is never written to.
  if (bufferSize < needed) {
    if (bufferSize >= 1)
      buffer[0] = '\0';
    return needed;
  }
  std::memcpy(buffer, list.c_str(), list.size() + 1);
  return jobs;
}

void WINAPI DeletePrintJob(const char *jobFileName) {
  if (jobFileName == nullptr)
    return;
  GuardExport([&] { DeleteJobFile(jobFileName); });
}
}
