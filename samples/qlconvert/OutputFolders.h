#pragma once
// Where qlconvert puts a job's web pages. Each job is converted into a
// staging folder of its own inside the output folder; only a complete
// conversion is moved to its document folder, replacing what an earlier run
// left there as a whole, so a failed or cut-short conversion leaves no
// half-written page and no stale pages lie beside new ones. Two jobs with the
// same document folder name in one run get two folders ("Name", "Name-2").
// Only a folder that qlconvert made (it holds the mark file) is replaced: a
// file or folder of the user's with a document's name is left alone and the
// document goes to the next free name.
#include <memory>
#include <set>
#include <string>
#include <vector>

// The file that marks a document folder as made by qlconvert.
inline constexpr const char *kDocumentFolderMark = ".qlconvert";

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

// The folder name a job's pages get in hostOutput: the document folder name,
// or with "-2", "-3"... when an earlier job of this run took it or an entry
// of that name is not a document folder of qlconvert's. Records the name as
// taken; the names passed over for such entries go to leftAlone.
std::string ClaimFolderName(const std::string &documentFolderName, const std::string &hostOutput,
                            std::set<std::string> &taken, std::vector<std::string> &leftAlone);

// Marks a finished document folder as qlconvert's and moves it to its place,
// replacing a document folder of qlconvert's of that name as a whole and
// nothing else. Empty on success, else the reason.
std::string PlaceFolder(const std::string &hostFrom, const std::string &hostTo);

// A message of the engine with its Windows paths shown as host paths: those
// under stagedWindows (when not empty) as the paths under finalHost they end
// up at, the others through the machine's drive map.
std::string ShownMessage(const std::string &message, const std::string &stagedWindows,
                         const std::string &finalHost);
