/*
 * Places the web pages of a conversion in the output folder without touching folders the user
 * made. StagingFolder creates a uniquely named ".qlconvert-" folder under the parent, holds an
 * exclusive lock on it while it lives, and removes it with all its contents when destroyed.
 * ClaimFolderName picks the document's folder name and skips names already claimed in the run as
 * well as unmarked entries. PlaceFolder then writes the mark into the staged folder and moves it
 * into place, moving an earlier marked folder aside first and back again on failure. ShownMessage
 * rewrites Windows paths in messages as host paths.
 */
#include "samples/qlconvert/OutputFolders.h"

#include "platform/base/FileLock.h"
#include "platform/fs/HostPath.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <strings.h>
#include <sys/file.h>
#include <system_error>

namespace fs = std::filesystem;

std::string MakeFolders(const std::string &hostFolder) {
  std::error_code ec;
  fs::create_directories(hostFolder, ec);
  if (ec)
    return "cannot create " + hostFolder + ": " + ec.message();
  if (!fs::is_directory(hostFolder, ec))
    return hostFolder + " is not a folder";
  return {};
}

StagingFolder::StagingFolder(const std::string &hostParent) {
  std::string name = hostParent + "/.qlconvert-XXXXXX";
  // mkdtemp replaces the six X characters in place. On failure path_ stays empty, so the
  // destructor removes nothing, and error_ holds the reason.
  if (mkdtemp(name.data())) {
    path_ = name;
    lock_ = std::make_unique<ql::FileLock>(path_, LOCK_EX);
  } else {
    error_ = "cannot create a folder in " + hostParent + ": " + std::strerror(errno);
  }
}

StagingFolder::~StagingFolder() {
  std::error_code ec;
  if (!path_.empty())
    fs::remove_all(path_, ec);
}

namespace {

// A real folder (not a link to one) holding the mark as a plain file.
bool IsMarkedDocumentFolder(const fs::path &folder) {
  std::error_code ec;
  return fs::symlink_status(folder, ec).type() == fs::file_type::directory &&
         fs::symlink_status(folder / kDocumentFolderMark, ec).type() == fs::file_type::regular;
}

bool EntryExists(const fs::path &path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Moves from to a name that must still be free; false with errno set when
// it could not (EEXIST when an entry took the name meanwhile).
bool MoveToFreeName(const fs::path &from, const fs::path &to) {
  // RENAME_NOREPLACE fails with EEXIST instead of overwriting an entry that appeared after the
  // name was claimed.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  // A file system without the no-replace move.
  if (EntryExists(to)) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

std::string ClaimFolderName(const std::string &documentFolderName, const std::string &hostOutput,
                            std::set<std::string> &taken, std::vector<std::string> &leftAlone) {
  // Folder names are compared as the engine compares them: without case.
  auto isTaken = [&](const std::string &name) {
    for (const std::string &t : taken)
      if (strcasecmp(t.c_str(), name.c_str()) == 0)
        return true;
    return false;
  };
  std::string name = documentFolderName;
  for (int n = 2;; ++n) {
    const fs::path entry = fs::path(hostOutput) / name;
    // An existing entry without the mark belongs to the user, so it is recorded and skipped; a
    // marked folder from an earlier run can be claimed and is replaced later. With a user folder
    // "Report", the name becomes "Report-2".
    const bool users = !isTaken(name) && EntryExists(entry) && !IsMarkedDocumentFolder(entry);
    if (users)
      leftAlone.push_back(name);
    // A name already claimed in this run is skipped without being recorded as left alone.
    if (!users && !isTaken(name))
      break;
    name = documentFolderName + "-" + std::to_string(n);
  }
  taken.insert(name);
  return name;
}

std::string PlaceFolder(const std::string &hostFrom, const std::string &hostTo) {
  {
    std::ofstream mark(fs::path(hostFrom) / kDocumentFolderMark);
    mark << "Made by qlconvert: a later run puts its new pages in place of this folder.\n";
    if (!mark.flush())
      return "cannot write " + hostTo + "/" + kDocumentFolderMark + ": " + std::strerror(errno);
  }
  std::error_code ec;
  // The earlier folder moves to ".replaced" beside the staged folder, so its pages stay whole
  // until the new ones are in place.
  const fs::path old = fs::path(hostFrom).parent_path() / ".replaced";
  const bool replacing = IsMarkedDocumentFolder(hostTo);
  if (replacing) {
    fs::rename(hostTo, old, ec);
    if (ec)
      return "cannot replace " + hostTo + ": " + ec.message();
  }
  if (!MoveToFreeName(hostFrom, hostTo)) {
    const int error = errno;
    std::error_code ignored;
    // On failure the earlier folder is moved back, so the output keeps its old pages.
    if (replacing)
      MoveToFreeName(old, hostTo);
    return "cannot move the web pages to " + hostTo + ": " +
           (error == EEXIST ? std::string("another file or folder took its name")
                            : std::strerror(error));
  }
  // A failure to remove the old pages is ignored, because the new pages are already in place.
  fs::remove_all(old, ec);
  return {};
}

namespace {

// A Windows path starts with a drive letter, a colon and a backslash.
bool StartsWindowsPath(const std::string &text, std::size_t at) {
  // The character before the path must be a blank, a quote or the start of the text, so a "C:\" in
  // the middle of a word is not taken for a path.
  return at + 2 < text.size() && std::isalpha(static_cast<unsigned char>(text[at])) &&
         text[at + 1] == ':' && text[at + 2] == '\\' &&
         (at == 0 || text[at - 1] == ' ' || text[at - 1] == '"');
}

} // namespace

std::string ShownMessage(const std::string &message, const std::string &stagedWindows,
                         const std::string &finalHost) {
  std::string shown;
  for (std::size_t at = 0; at < message.size();) {
    if (!StartsWindowsPath(message, at)) {
      shown += message[at++];
      continue;
    }
    // The path runs up to a blank or a quote.
    std::size_t end = at;
    while (end < message.size() && message[end] != ' ' && message[end] != '"')
      ++end;
    std::string path = message.substr(at, end - at);
    std::string host;
    if (!stagedWindows.empty() &&
        strncasecmp(path.c_str(), stagedWindows.c_str(), stagedWindows.size()) == 0) {
      // A path inside the staging folder maps into the final folder: with "Z:\stage" staged and
      // "/out/Doc" final, "Z:\stage\p1.htm" becomes "/out/Doc/p1.htm". The prefix is compared
      // without case.
      host = finalHost + path.substr(stagedWindows.size());
      std::replace(host.begin(), host.end(), '\\', '/');
    } else {
      host = ql::ToHostPath(path);
    }
    // A path that ToHostPath cannot map is kept as it was.
    shown += host.empty() ? path : host;
    at = end;
  }
  return shown;
}
