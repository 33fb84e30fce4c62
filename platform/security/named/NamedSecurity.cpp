// SetNamedSecurityInfoA: the discretionary list of a registry key or of a
// file or folder. Files get it twice: in the layer's store, checked for the
// layer's identities, and as a POSIX access list on the host.
#include "platform/base/WinError.h"
#include "platform/base/WinSystem.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"
#include "platform/security/named/AclApi.h"

#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool StartsWith(const std::string &text, const char *prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

DWORD SetKeyList(const std::string &name, const ql::AccessList &list) {
  struct Root {
    const char *prefix;
    HKEY key;
  };
  static const Root roots[] = {{"MACHINE\\", HKEY_LOCAL_MACHINE},
                               {"USERS\\", HKEY_USERS},
                               {"CURRENT_USER\\", HKEY_CURRENT_USER},
                               {"CLASSES_ROOT\\", HKEY_CLASSES_ROOT}};
  for (const auto &root : roots)
    if (StartsWith(name, root.prefix))
      return DWORD(ql::SetKeyAccessList(root.key, name.c_str() + std::strlen(root.prefix), list));
  return ERROR_INVALID_PARAMETER;
}

bool OwnsFile(const struct stat &st, const std::string &user) {
  passwd *pw = getpwuid(st.st_uid);
  return pw && pw->pw_name && strcasecmp(pw->pw_name, user.c_str()) == 0;
}

// Without a list in force the host's owner (or an administrator) decides.
bool MayChangeList(const std::string &host, const struct stat &st) {
  ql::Identity identity = ql::CurrentIdentity();
  auto list = ql::EffectiveFileAccess(host, S_ISDIR(st.st_mode));
  if (!list)
    return identity.IsAdministrator() || OwnsFile(st, identity.user);
  for (auto &entry : *list)
    entry.mask = ql::MapFileGenericRights(entry.mask);
  return ql::AccessAllowed(*list, identity, WRITE_DAC);
}

bool PropagatesInheritance() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT &&
         info.dwMajorVersion >= 5;
}

bool SameTrustee(const std::string &a, const std::string &b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// An object inside the folder keeps its own entries for other trustees and
// takes the folder's inheritable ones. The walk goes on past an object the
// host refuses; the first refusal's errno is the result.
int Propagate(const std::string &folder, const ql::AccessList &folderList) {
  DIR *dir = opendir(folder.c_str());
  if (!dir)
    return errno;
  int error = 0;
  while (dirent *item = readdir(dir)) {
    std::string name = item->d_name;
    if (name == "." || name == "..")
      continue;
    std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
      continue;
    bool isFolder = S_ISDIR(st.st_mode);
    ql::AccessList inherited = ql::InheritedFileAccess(folderList, isFolder);
    ql::AccessList list = inherited;
    if (auto own = ql::OwnFileAccess(path)) {
      list = *own;
      std::erase_if(list, [&](const ql::AccessEntry &e) {
        for (const auto &i : inherited)
          if (SameTrustee(i.trustee, e.trustee))
            return true;
        return false;
      });
      list.insert(list.end(), inherited.begin(), inherited.end());
      ql::StoreFileAccess(path, list);
    }
    int refused = ql::ApplyHostAccessList(path, isFolder, list);
    int inner = isFolder ? Propagate(path, list) : 0;
    if (!error)
      error = refused ? refused : inner;
  }
  closedir(dir);
  return error;
}

DWORD SetFileList(const std::string &name, const ql::AccessList &list) {
  std::string host = ql::ToHostPath(name);
  struct stat st {};
  if (host.empty() || ::stat(host.c_str(), &st) != 0)
    return ERROR_FILE_NOT_FOUND;
  if (!MayChangeList(host, st))
    return ERROR_ACCESS_DENIED;
  if (DWORD r = ql::StoreFileAccess(host, list))
    return r;
  bool folder = S_ISDIR(st.st_mode);
  // What the layer grants must also hold for the host's own users.
  int refused = ql::ApplyHostAccessList(ql::FileAccessKey(host), folder, list);
  int inner = folder && PropagatesInheritance() ? Propagate(ql::FileAccessKey(host), list) : 0;
  return DWORD(ql::ErrorFromErrno(refused ? refused : inner));
}

bool IsWin9x() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

} // namespace

DWORD SetNamedSecurityInfoA(LPSTR objectName, SE_OBJECT_TYPE objectType,
                            SECURITY_INFORMATION securityInfo, PSID owner, PSID group, PACL dacl,
                            PACL sacl) {
  if (!objectName || !*objectName)
    return ERROR_INVALID_PARAMETER;
  if (IsWin9x())
    return ERROR_CALL_NOT_IMPLEMENTED;
  if (!(securityInfo & DACL_SECURITY_INFORMATION))
    return securityInfo ? DWORD(ERROR_NOT_SUPPORTED) : DWORD(ERROR_SUCCESS);
  ql::AccessList list;
  if (!dacl)
    list = {{"Everyone", GENERIC_ALL, false, SUB_CONTAINERS_AND_OBJECTS_INHERIT}};
  else if (!ql::ReadAcl(dacl, list))
    return ERROR_INVALID_ACL;
  switch (objectType) {
  case SE_REGISTRY_KEY:
    return SetKeyList(objectName, list);
  case SE_FILE_OBJECT:
    return SetFileList(objectName, list);
  default:
    return ERROR_INVALID_PARAMETER;
  }
}
