#include "tools/permissions/Unit1.h"
#include "common/UGlobal.h"
#include "platform/base/WinMemory.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/security/named/AclApi.h"
#include "platform/security/named/SharedMachineFolder.h"
#include "platform/vcl/SysUtils.h"

namespace {

constexpr const char *kProductKey = "SOFTWARE\\Orvane Software\\Brontal2\\";
constexpr const char *kMakerKey = "SOFTWARE\\Orvane Software\\";

// Sets the one entry "EVERYONE: full control, inherited" on the object;
// false when the list cannot be built, else SetNamedSecurityInfoA's error.
bool SetEveryoneFullControl(const std::string &name, SE_OBJECT_TYPE type, DWORD &result) {
  EXPLICIT_ACCESS_A access;
  BuildExplicitAccessWithNameA(&access, const_cast<LPSTR>("EVERYONE"), GENERIC_ALL, SET_ACCESS,
                               SUB_CONTAINERS_AND_OBJECTS_INHERIT);
  PACL list = nullptr;
  if (SetEntriesInAclA(1, &access, nullptr, &list) != ERROR_SUCCESS)
    return false;
  result = SetNamedSecurityInfoA(const_cast<LPSTR>(name.c_str()), type, DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, list, nullptr);
  LocalFree(list);
  return true;
}

} // namespace

const char *const WritableFolders[2] = {"Spool\\", "Output\\"};

bool GrantRegistryKey(const std::string &key) {
  DWORD result = 0;
  return SetEveryoneFullControl("MACHINE\\" + key, SE_REGISTRY_KEY, result) &&
         result == ERROR_SUCCESS;
}

bool GrantFile(const std::string &path, GrantProblems *problems) {
  DWORD result = 0;
  if (!SetEveryoneFullControl(path, SE_FILE_OBJECT, result))
    return false;
  // The walk goes on; what could not be opened is told at the end.
  if (result != ERROR_SUCCESS && problems) {
    std::string host = ql::ToHostPath(path);
    while (host.size() > 1 && host.back() == '/')
      host.pop_back();
    problems->push_back((host.empty() ? path : host) + ": " + SysErrorMessage(result));
  }
  return true;
}

bool GrantFolder(const std::string &folder, GrantProblems *problems) {
  DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  switch (GetOSFamily()) {
  case osNT4: {
    GrantFile(folder, problems);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
      return true;
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..")
        continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        GrantFolder(folder + name + "\\", problems);
      else
        GrantFile(folder + name, problems);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
  }
  case osWin2000:
    return GrantFile(folder, problems);
  default:
    return true;
  }
}

bool GrantProductAccess(const std::string &programFolder, GrantProblems *problems) {
  if (GetOSFamily() == osWin9x)
    return true;
  bool productKey = GrantRegistryKey(kProductKey);
  if (productKey)
    GrantRegistryKey(kMakerKey);
  // The programs and libraries stay as installed: only the folders the
  // engine writes into are opened to every user.
  for (const char *folder : WritableFolders)
    GrantFolder(programFolder + folder, problems);
  // Every user who prints or converts also writes the machine's stores.
  for (std::string &problem : ql::ShareMachineFolder())
    if (problems)
      problems->push_back(std::move(problem));
  return productKey;
}
