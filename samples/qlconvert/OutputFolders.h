#pragma once
// Where qlconvert puts a job's web pages. Each job is converted into a
// staging folder of its own inside the output folder; only a complete
// conversion is moved to its document folder, replacing what an earlier run
// left there as a whole, so a failed or cut-short conversion leaves no
// half-written page and no stale pages lie beside new ones. Two jobs with the
// same document folder name in one run get two folders ("Name", "Name-2").
#include <memory>
#include <set>
#include <string>

namespace ql {
class FileLock;
}

// Creates a host folder and its missing parents (like mkdir -p). Empty on
// success, else the reason.
std::string MakeFolders(const std::string &hostFolder);

class StagingFolder {
public:
  // A new folder ".qlconvert-XXXXXX" inside hostParent, locked while the
  // object lives (so that no other run takes it for a dead one's); ok()
  // tells whether it could be made, error() why not.
  explicit StagingFolder(const std::string &hostParent);
  ~StagingFolder();
  StagingFolder(const StagingFolder &) = delete;
  StagingFolder &operator=(const StagingFolder &) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string &error() const { return error_; }
  const std::string &path() const { return path_; }

private:
  std::string path_;
  std::string error_;
  std::unique_ptr<ql::FileLock> lock_;
};

// The folder name a job's pages get: the document folder name, or with "-2",
// "-3"... when an earlier job of this run took it. Records the name as taken.
std::string ClaimFolderName(const std::string &documentFolderName, std::set<std::string> &taken);

// Moves a finished document folder to its place, replacing a folder of that
// name as a whole. Empty on success, else the reason.
std::string PlaceFolder(const std::string &hostFrom, const std::string &hostTo);

// A message of the engine with its Windows paths shown as host paths: those
// under stagedWindows as the paths under finalHost they end up at, the
// others through the machine's drive map.
std::string ShownMessage(const std::string &message, const std::string &stagedWindows,
                         const std::string &finalHost);
