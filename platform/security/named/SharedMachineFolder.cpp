#include "platform/security/named/SharedMachineFolder.h"

#include "platform/base/Machine.h"
#include "platform/base/WinTypes.h"
#include "platform/fs/HostPath.h"
#include "platform/security/named/AclApi.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

// Folders of the machine folder whose whole contents every user writes.
constexpr const char *kSharedFolders[] = {"spooler", "filemeta"};
// The spool folder of printers that have none of their own.
constexpr const char *kMachineSpoolFolder = "C:\\WINDOWS\\System32\\spool\\PRINTERS";

const AccessList &EveryUser() {
  static const AccessList list = {
      {"Everyone", GENERIC_ALL, false, QL_OBJECT_INHERIT | QL_CONTAINER_INHERIT}};
  return list;
}

void Report(std::vector<std::string> &problems, const std::string &path, int error) {
  problems.push_back(path + ": " + std::strerror(error));
}

// Another user's file that every user may use already needs nothing: only
// its owner could change it.
bool OthersHaveIt(const struct stat &st) {
  const mode_t need = S_ISDIR(st.st_mode) ? 07 : 06;
  return st.st_uid != ::geteuid() && ::geteuid() != 0 && (st.st_mode & need) == need;
}

void Open(const std::string &path, bool whole, std::vector<std::string> &problems) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
    return;
  const bool folder = S_ISDIR(st.st_mode);
  if (!OthersHaveIt(st))
    if (int error = ApplyHostAccessList(path, folder, EveryUser()))
      Report(problems, path, error);
  if (!folder || !whole)
    return;
  DIR *dir = ::opendir(path.c_str());
  if (!dir) {
    Report(problems, path, errno);
    return;
  }
  while (dirent *item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..")
      Open(path + "/" + name, true, problems);
  }
  ::closedir(dir);
}

// Every user makes a folder of their own in it (of sockets, of LibreOffice),
// and none may take away another's: the sticky bit, as on /tmp.
void OpenUserFolders(const char *name, std::vector<std::string> &problems) {
  const std::string folder = MachineFile(name);
  ::mkdir(folder.c_str(), 0777);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0)
    return Report(problems, folder, errno);
  if ((st.st_mode & 01777) != 01777 && ::chmod(folder.c_str(), 01777) != 0)
    Report(problems, folder, errno);
}

void OpenTopFiles(const std::string &machine, std::vector<std::string> &problems) {
  DIR *dir = ::opendir(machine.c_str());
  if (!dir)
    return Report(problems, machine, errno);
  while (dirent *item = ::readdir(dir)) {
    const std::string path = machine + "/" + item->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      Open(path, false, problems);
  }
  ::closedir(dir);
}

} // namespace

std::vector<std::string> ShareMachineFolder() {
  std::vector<std::string> problems;
  const std::string machine = MachineFolder();
  Open(machine, false, problems);
  OpenTopFiles(machine, problems);
  for (const char *name : kSharedFolders)
    Open(MachineFile(name), true, problems);
  for (const char *name : {"com", "office"})
    OpenUserFolders(name, problems);
  const std::string spool = ToHostPath(kMachineSpoolFolder);
  if (!spool.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(spool, ignored);
    Open(spool, true, problems);
  }
  return problems;
}

} // namespace ql
