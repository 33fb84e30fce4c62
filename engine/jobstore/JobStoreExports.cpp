#include "engine/jobstore/JobStoreExports.h"
#include "common/UGlobal.h"
#include "engine/jobstore/DirectoryWalk.h"
#include "engine/jobstore/JobStore.h"
#include "engine/jobstore/SpoolFile.h"
#include "engine/jobstore/SpoolReaders.h"
#include <algorithm>
#include <cstring>

namespace {

// Attribute mask of the walks that count files only.
constexpr int FilesOnly = faReadOnly | faHidden | faSysFile | faArchive; // 39

void StoreShortString(unsigned char *buffer, const std::string &text, std::size_t maxLength) {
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

extern "C" {

std::int16_t WINAPI ScanForPrintedJobs() {
  const std::string S = GetSpoolFolder();
  RemoveDeadTemporaryFiles(S);
  std::int16_t count = 0;
  ForEachEntry(S + "*.spl", faAnyFile, [&](const TSearchRec &entry) {
    ProcessSpoolFile(S, entry, count);
    return true;
  });
  return count;
}

std::int32_t WINAPI GetPrintedJobCount() {
  const std::string S = GetSpoolFolder();
  return CountEntries(S + "*.spl", FilesOnly) + CountEntries(S + "*.dat", FilesOnly);
}

std::int16_t WINAPI ExtractPrintedJobInfo(std::int32_t *pageCount, unsigned char *documentName,
                                          BYTE maxLength, const char *jobFileName) {
  if (pageCount != nullptr)
    *pageCount = 0;
  if (documentName != nullptr)
    StoreShortString(documentName, "unknown", maxLength);
  const std::string path = jobFileName != nullptr ? jobFileName : "";
  if (!FileExists(path))
    return 300;
  if (IsFileLocked(path, false) || IsLinkedFile(path))
    return 301;
  TSpoolFile job;
  if (!job.Open(path))
    return 301;
  if (pageCount != nullptr)
    *pageCount = job.PageCount();
  if (documentName != nullptr)
    StoreShortString(documentName,
                     FieldText(job.Header.DocumentName, sizeof(job.Header.DocumentName)),
                     maxLength);
  job.Close();
  return 0;
}

std::int16_t WINAPI EnumPrintedJobs(TEnumPrintedJobsCallback callback) {
  if (callback == nullptr)
    return 100;
  const std::string S = GetSpoolFolder();
  std::int16_t answer = 0;
  ForEachFileOfItsOwn(S + "*.dat", faAnyFile, [&](const TSearchRec &entry) {
    const std::string path = S + entry.Name;
    answer = callback(path.c_str());
    return answer == 0;
  });
  return answer;
}

void WINAPI GetLastPrintedJob(unsigned char *jobFileName) {
  if (jobFileName == nullptr)
    return;
  const std::string S = GetSpoolFolder();
  std::string latestPath;
  bool found = false;
  unsigned latest = 0;
  ForEachFileOfItsOwn(S + "*.dat", faAnyFile, [&](const TSearchRec &entry) {
    const std::string path = S + entry.Name;
    const auto date = static_cast<unsigned>(entry.Time);
    if (FileExists(path) && !IsFileLocked(path, false) && (!found || date > latest)) {
      found = true;
      latest = date;
      latestPath = path;
    }
    return true;
  });
  StoreShortString(jobFileName, latestPath, 255);
}

std::int32_t WINAPI GetPrintedJobs(char *buffer, std::int32_t bufferSize) {
  const std::string S = GetSpoolFolder();
  std::string list;
  std::int32_t jobs = 0;
  ForEachFileOfItsOwn(S + "*.dat", faAnyFile, [&](const TSearchRec &entry) {
    list += S + entry.Name + "\r\n";
    ++jobs;
    return true;
  });
  const auto needed = static_cast<std::int32_t>(list.size() + 1);
  if (buffer == nullptr)
    return needed;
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
  const std::string path = jobFileName;
  if (!IsFileInFolder(path, GetSpoolFolder()) || !SameText(ExtractFileExt(path), ".dat"))
    return;
  if (FileExists(path) && !IsFileLocked(path, false) && !IsLinkedFile(path))
    DeleteFile(path);
}
}
