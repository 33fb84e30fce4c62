/*
 * Tracks the jobs in the spool folder by name, file number and change time, and reads each new
 * job's document name to decide whether it belongs to the watched file.
 */
#include "engine/printing/PrintedJobWatch.h"

#include "engine/jobstore/JobStoreExports.h"
#include "platform/fs/HostPath.h"
#include "platform/vcl/SysUtils.h"

#include <sstream>
#include <sys/stat.h>

// Example: for "C:\docs\a.doc", the names "a.doc" and "docs\a.doc" match, because each starts
// after a separator, while "ta.doc" does not; case is ignored.
bool DocumentNamesFile(const std::string &documentName, const std::string &fileName) {
  if (documentName.empty())
    return false;
  for (size_t from = 0; from < fileName.size(); ++from) {
    const bool starts = from == 0 || fileName[from - 1] == '\\' || fileName[from - 1] == '/' ||
                        fileName[from - 1] == ':';
    // A job keeps at most 255 characters of its document's name.
    if (starts && SameText(fileName.substr(from, 255), documentName))
      return true;
  }
  return false;
}

TPrintedJobWatch::TPrintedJobWatch(const std::string &fileName)
    : FileName(fileName), Others(Jobs()) {}

// The first call with no buffer gives the size; the buffer is at least one byte, and a failing
// second call gives an empty set.
std::set<TPrintedJobWatch::TJobIdentity> TPrintedJobWatch::Jobs() {
  std::set<TJobIdentity> jobs;
  const std::int32_t size = GetPrintedJobs(nullptr, 0);
  std::string list(size_t(size > 0 ? size : 1), '\0');
  if (GetPrintedJobs(list.data(), std::int32_t(list.size())) < 0)
    return jobs;
  std::istringstream lines(list.c_str());
  for (std::string job; std::getline(lines, job);) {
    if (!job.empty() && job.back() == '\r')
      job.pop_back();
    struct stat st {};
    const std::string host = ql::ToHostPath(job);
    // The file number and change time make a job rewritten under the same name count as new.
    if (!job.empty() && !host.empty() && ::stat(host.c_str(), &st) == 0)
      jobs.emplace(job, static_cast<unsigned long>(st.st_ino),
                   static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec);
  }
  return jobs;
}

std::optional<bool> TPrintedJobWatch::IsJobOfTheFile(const std::string &jobFile) const {
  std::int32_t pages = 0;
  unsigned char document[256] = {};
  // The document name comes back with its length in the first byte, so at most 255 characters.
  if (ExtractPrintedJobInfo(&pages, document, 255, jobFile.c_str()) != 0)
    return std::nullopt;
  return DocumentNamesFile(std::string(reinterpret_cast<char *>(document + 1), document[0]),
                           FileName);
}

// Jobs already known to be another file's are skipped; unreadable ones stay out of Others and are
// read again at the next scan.
bool TPrintedJobWatch::JobArrived() {
  ScanForPrintedJobs();
  for (const auto &job : Jobs()) {
    if (Others.count(job))
      continue;
    // One look decides: a job that another process was reading at that
    // moment is looked at again at the next scan.
    const std::optional<bool> ofTheFile = IsJobOfTheFile(std::get<0>(job));
    if (ofTheFile == true)
      return true;
    if (ofTheFile == false)
      Others.insert(job);
  }
  return false;
}
