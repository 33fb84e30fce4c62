#include "platform/base/Machine.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace ql {
namespace {

std::string DefaultFolder() {
  if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::string(xdg) + "/quenlith";
  const char *home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/quenlith";
}

void MakeFolders(const std::string &path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/')
      ::mkdir(path.substr(0, i).c_str(), 0777);
  }
}

} // namespace

std::string MachineFolder() {
  const char *env = std::getenv("QL_MACHINE");
  std::string folder = env && *env ? std::string(env) : DefaultFolder();
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    MakeFolders(folder);
  return folder;
}

std::string MachineFile(const std::string &name) {
  return MachineFolder() + "/" + name;
}

std::string ReadMachineText(const std::string &name, bool *exists) {
  std::ifstream in(MachineFile(name), std::ios::binary);
  if (exists)
    *exists = bool(in);
  if (!in)
    return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace ql
