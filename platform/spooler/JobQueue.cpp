// The job queues on disk: spooler/<printer>/<id>.job records in the
// machine folder, changed under an exclusive flock and read under a shared
// one, so printer DCs, the job store and tools in other processes agree.
#include "platform/base/FileLock.h"
#include "platform/base/Machine.h"
#include "platform/base/WinTime.h"
#include "platform/spooler/SpoolerInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql::spool {
namespace {

// Letters and digits are lowered and every other byte becomes %XX. Names that differ only in case
// therefore share a folder, and no name can add a path level: "HP Laser/1" gives "hp%20laser%2F1".
// Both folders are made if absent, and mkdir errors are ignored.
std::string QueueFolder(const std::string &printer) {
  std::string key;
  char hex[4];
  for (unsigned char c : printer) {
    if (std::isalnum(c)) {
      key += char(std::tolower(c));
    } else {
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      key += hex;
    }
  }
  std::string root = MachineFile("spooler");
  ::mkdir(root.c_str(), 0777);
  std::string folder = root + "/" + key;
  ::mkdir(folder.c_str(), 0777);
  return folder;
}

// The queue's lock file, in the spooler folder made on first use.
std::string QueueLockFile() {
  ::mkdir(MachineFile("spooler").c_str(), 0777);
  return MachineFile("spooler/queue.lock");
}

// A scoped lock on one file shared by every printer's queue: LOCK_EX for changes, LOCK_SH for
// reads.
class QueueLock : public FileLock {
public:
  explicit QueueLock(int operation) : FileLock(QueueLockFile(), operation) {}
};

// Keeps each field on one line: backslash, newline and carriage return become two-character
// escapes. '=' needs no escape, as ReadRecord splits at the first one.
std::string Escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// A backslash before any other character yields that character, and a lone backslash at the very
// end is kept as it is.
std::string Unescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// Writes <id>.job.tmp, then renames it over <id>.job, so readers see either the old record or the
// whole new one. The inner scope closes the stream before the rename; on a failed write the record
// stays as it was.
bool WriteRecord(const std::string &folder, const JobRecord &job) {
  std::string path = folder + "/" + std::to_string(job.id) + ".job";
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    const SYSTEMTIME &s = job.submitted;
    out << "printer=" << Escape(job.printer) << "\ndocument=" << Escape(job.document)
        << "\nuser=" << Escape(job.user) << "\ndatatype=" << Escape(job.datatype)
        << "\nstatus=" << job.status << "\npages=" << job.pages << "\nsize=" << job.size
        << "\nspool=" << Escape(job.spoolFile) << "\nshadow=" << Escape(job.shadowFile)
        << "\nsubmitted=" << s.wYear << " " << s.wMonth << " " << s.wDay << " " << s.wHour << " "
        << s.wMinute << " " << s.wSecond << " " << s.wMilliseconds << " " << s.wDayOfWeek << "\n";
    if (!out)
      return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

// Starts from a default JobRecord, so keys missing from the file keep their defaults; id comes
// from the file name, not the contents. Lines without '=' and unknown keys are skipped, and false
// comes only when the file cannot be opened.
bool ReadRecord(const std::string &path, DWORD id, JobRecord &job) {
  std::ifstream in(path);
  if (!in)
    return false;
  job = JobRecord{};
  job.id = id;
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    std::string key = line.substr(0, eq), value = Unescape(line.substr(eq + 1));
    if (key == "printer")
      job.printer = value;
    else if (key == "document")
      job.document = value;
    else if (key == "user")
      job.user = value;
    else if (key == "datatype")
      job.datatype = value;
    else if (key == "status")
      job.status = DWORD(std::strtoul(value.c_str(), nullptr, 10));
    else if (key == "pages")
      job.pages = DWORD(std::strtoul(value.c_str(), nullptr, 10));
    else if (key == "size")
      job.size = DWORD(std::strtoul(value.c_str(), nullptr, 10));
    else if (key == "spool")
      job.spoolFile = value;
    else if (key == "shadow")
      job.shadowFile = value;
    else if (key == "submitted") {
      std::istringstream t(value);
      SYSTEMTIME &s = job.submitted;
      t >> s.wYear >> s.wMonth >> s.wDay >> s.wHour >> s.wMinute >> s.wSecond >> s.wMilliseconds >>
          s.wDayOfWeek;
    }
  }
  return true;
}

// A file holding 7 gives 7 and stores 8; a missing file reads as 0 and starts numbering at 2.
// AddJob calls this under the exclusive queue lock, so two processes cannot draw the same number.
DWORD NextJobId() {
  std::string path = MachineFile("spooler/nextjob");
  DWORD id = 0;
  {
    std::ifstream in(path);
    in >> id;
  }
  id = id == 0 ? 2 : id; // the system's first job numbers start low, never at 0
  std::ofstream(path, std::ios::trunc) << (id + 1) << "\n";
  return id;
}

// readdir gives no order, so jobs are sorted by id. The .tmp files of a write in progress, names
// under five characters and names whose leading number is 0 are skipped.
std::vector<JobRecord> ReadQueue(const std::string &printer) {
  std::vector<JobRecord> jobs;
  std::string folder = QueueFolder(printer);
  std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir)
    return jobs;
  while (dirent *e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name.size() < 5 || name.substr(name.size() - 4) != ".job")
      continue;
    DWORD id = DWORD(std::strtoul(name.c_str(), nullptr, 10));
    JobRecord job;
    if (id && ReadRecord(folder + "/" + name, id, job))
      jobs.push_back(job);
  }
  std::sort(jobs.begin(), jobs.end(),
            [](const JobRecord &a, const JobRecord &b) { return a.id < b.id; });
  return jobs;
}

} // namespace

// Returns the new job number, or 0 when the printer is unknown or the write fails. NextJobId never
// returns 0, so 0 always means failure.
DWORD AddJob(const std::string &printer, const std::string &document, DWORD status,
             const std::string &spoolFile, const std::string &shadowFile) {
  std::string stored = FindPrinter(printer);
  if (stored.empty())
    return 0;
  QueueLock lock(LOCK_EX);
  JobRecord job;
  job.id = NextJobId();
  job.printer = stored;
  job.document = document;
  job.user = CurrentIdentityName();
  job.datatype = IsWin9x() ? "EMF" : "NT EMF 1.008";
  job.status = status;
  job.spoolFile = spoolFile;
  job.shadowFile = shadowFile;
  GetLocalTime(&job.submitted);
  return WriteRecord(QueueFolder(stored), job) ? job.id : 0;
}

// Only rewrites a record that still exists, so a job removed after it was read is not brought
// back.
bool UpdateJob(const JobRecord &job) {
  std::string stored = FindPrinter(job.printer);
  if (stored.empty())
    return false;
  QueueLock lock(LOCK_EX);
  std::string folder = QueueFolder(stored);
  struct stat st {};
  if (::stat((folder + "/" + std::to_string(job.id) + ".job").c_str(), &st) != 0)
    return false;
  return WriteRecord(folder, job);
}

// Reads the queue under the shared lock, then writes through UpdateJob under the exclusive one;
// false when no job has that number.
bool SetJobStatus(const std::string &printer, DWORD jobId, DWORD status) {
  for (auto &job : Jobs(printer))
    if (job.id == jobId) {
      job.status = status;
      return UpdateJob(job);
    }
  return false;
}

// True only when the record file existed and was removed; the job's spool files are not touched
// here.
bool RemoveJob(const std::string &printer, DWORD jobId) {
  std::string stored = FindPrinter(printer);
  if (stored.empty())
    return false;
  QueueLock lock(LOCK_EX);
  std::string path = QueueFolder(stored) + "/" + std::to_string(jobId) + ".job";
  return std::remove(path.c_str()) == 0;
}

// Empty for an unknown printer; the shared lock lets readers run together.
std::vector<JobRecord> Jobs(const std::string &printer) {
  std::string stored = FindPrinter(printer);
  if (stored.empty())
    return {};
  QueueLock lock(LOCK_SH);
  return ReadQueue(stored);
}

} // namespace ql::spool
