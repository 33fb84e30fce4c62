#include "samples/qlconvert/OutputFolders.h"

#include "platform/base/FileLock.h"
#include "platform/fs/HostPath.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

std::string ClaimFolderName(const std::string &documentFolderName, std::set<std::string> &taken) {
  // Folder names are compared as the engine compares them: without case.
  auto isTaken = [&](const std::string &name) {
    for (const std::string &t : taken)
      if (strcasecmp(t.c_str(), name.c_str()) == 0)
        return true;
    return false;
  };
  std::string name = documentFolderName;
  for (int n = 2; isTaken(name); ++n)
    name = documentFolderName + "-" + std::to_string(n);
  taken.insert(name);
  return name;
}

std::string PlaceFolder(const std::string &hostFrom, const std::string &hostTo) {
  std::error_code ec;
  const fs::path old = fs::path(hostFrom).parent_path() / ".replaced";
  if (fs::exists(fs::symlink_status(hostTo, ec))) {
    fs::rename(hostTo, old, ec);
    if (ec)
      return "cannot replace " + hostTo + ": " + ec.message();
  }
  fs::rename(hostFrom, hostTo, ec);
  if (ec) {
    std::error_code ignored;
    fs::rename(old, hostTo, ignored);
    return "cannot move the web pages to " + hostTo + ": " + ec.message();
  }
  fs::remove_all(old, ec);
  return {};
}

namespace {

// A Windows path starts with a drive letter, a colon and a backslash.
bool StartsWindowsPath(const std::string &text, std::size_t at) {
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
    if (strncasecmp(path.c_str(), stagedWindows.c_str(), stagedWindows.size()) == 0) {
      host = finalHost + path.substr(stagedWindows.size());
      std::replace(host.begin(), host.end(), '\\', '/');
    } else {
      host = ql::ToHostPath(path);
    }
    shown += host.empty() ? path : host;
    at = end;
  }
  return shown;
}
