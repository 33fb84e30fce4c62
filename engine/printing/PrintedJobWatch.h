#pragma once
// Tells when the job of one printed file has come. It knows the spool
// folder's jobs from before the file was printed; a new job counts only
// when its document is that file, so a job of another program, or of
// another print run on the same machine folder, never ends the wait, and
// it counts whichever process's scan made it.
#include <optional>
#include <set>
#include <string>
#include <tuple>

class TPrintedJobWatch {
public:
  explicit TPrintedJobWatch(const std::string &fileName);
  // Scans the spool folder, then looks at the jobs that are new.
  bool JobArrived();

private:
  using TJobIdentity = std::tuple<std::string, unsigned long, long long>;
  // The job files as they are now (name, file number, change time).
  static std::set<TJobIdentity> Jobs();
  // Whether the job is the file's; nothing when it cannot be read now (a
  // process reading it holds it), so that it is looked at again.
  std::optional<bool> IsJobOfTheFile(const std::string &jobFile) const;

  std::string FileName;
  std::set<TJobIdentity> Others; // jobs that are not the file's
};

// Whether a job's document name names this file: its whole name or the
// end of it after a folder or drive separator.
bool DocumentNamesFile(const std::string &documentName, const std::string &fileName);
