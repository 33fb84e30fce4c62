/*
 * Finds the machine folder from QL_MACHINE or the XDG data location, creates missing folders along
 * its path, checks that it is a folder that takes new files, and reads files inside it. Each call
 * reads the environment again, so nothing is cached between calls.
 */
#include "platform/base/Machine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

std::string DefaultFolder() {
  if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::string(xdg) + "/quenlith";
  const char *home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/quenlith";
}

void MakeFolders(const std::string &path) {
  // Makes each prefix that ends before a slash, then the whole path, so "/a/b" makes "/a" and then
  // "/a/b"; mkdir errors such as an existing folder are ignored.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/')
      ::mkdir(path.substr(0, i).c_str(), 0777);
  }
}

std::string FolderSetting() {
  const char *env = std::getenv("QL_MACHINE");
  std::string folder = env && *env ? std::string(env) : DefaultFolder();
  // Trailing slashes are dropped, but a lone "/" is kept.
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

// Why another user's folder refuses: said so, for its owner to open it.
std::string OwnerNote(const struct stat &st, int error) {
  // Only permission errors on a folder owned by another effective user get a note; in every other
  // case it is empty.
  if ((error != EACCES && error != EPERM) || st.st_uid == ::geteuid())
    return {};
  const passwd *owner = ::getpwuid(st.st_uid);
  const std::string name =
      owner && owner->pw_name ? owner->pw_name : "uid " + std::to_string(st.st_uid);
  return " (it is " + name + "'s and not open to other users)";
}

std::string Named(const std::string &folder) {
  const char *env = std::getenv("QL_MACHINE");
  return (env && *env ? "machine folder QL_MACHINE=" : "machine folder ") + folder;
}

} // namespace

std::string MachineFolderProblem(bool create) {
  const std::string folder = FolderSetting();
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT)
      return Named(folder) + " cannot be used: " + std::strerror(errno);
    if (!create)
      return Named(folder) + " does not exist";
    MakeFolders(folder);
    if (::stat(folder.c_str(), &st) != 0)
      return "cannot create " + Named(folder) + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode))
    return Named(folder) + " is a file, not a folder";
  // A trial file tells, also for root, whether the folder takes new files.
  std::string trial = folder + "/.write-test-XXXXXX";
  // mkstemp replaces the X's in place, which is why it gets the string's writable buffer; the
  // trial file is removed at once.
  const int fd = ::mkstemp(trial.data());
  if (fd < 0) {
    const int error = errno;
    return Named(folder) + " cannot be written: " + std::strerror(error) + OwnerNote(st, error);
  }
  ::close(fd);
  ::unlink(trial.c_str());
  return {};
}

std::string MachineFolder() {
  std::string folder = FolderSetting();
  struct stat st {};
  // Unlike MachineFolderProblem, a failure to create the folder is not reported here.
  if (::stat(folder.c_str(), &st) != 0)
    MakeFolders(folder);
  return folder;
}

std::string MachineFile(const std::string &name) {
  return MachineFolder() + "/" + name;
}

std::string ReadMachineText(const std::string &name, bool *exists) {
  std::ifstream in(MachineFile(name), std::ios::binary);
  // exists tells whether the file opened, so an empty existing file can be told apart from a
  // missing one.
  if (exists)
    *exists = bool(in);
  if (!in)
    return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace ql
