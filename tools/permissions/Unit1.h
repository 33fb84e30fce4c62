#pragma once
// The access-rights tool's grants: Everyone gets full control, inherited
// by everything below, on a registry key or on a file or folder.
#include <string>
#include <vector>

// What the tool could not change: one line per object, naming it and why.
using GrantProblems = std::vector<std::string>;

// Key below HKEY_LOCAL_MACHINE; true when its list was set.
bool GrantRegistryKey(const std::string &key);
// A file or a folder; true when the list could be built. A list that could
// not be set is added to problems when given.
bool GrantFile(const std::string &path, GrantProblems *problems = nullptr);
// Folder ends with a backslash. On NT 4 every file and folder below is
// granted one by one; on Windows 2000 the folder passes the entry on
// itself; other families are left alone. False for a missing folder.
bool GrantFolder(const std::string &folder, GrantProblems *problems = nullptr);
// The folders below the program's folder that the engine writes into.
extern const char *const WritableFolders[2];
// What the tool does on this machine for the program's folder, and the
// host side of sharing its machine folder; false when the product key
// could not be granted on a family that has access rights.
bool GrantProductAccess(const std::string &programFolder, GrantProblems *problems = nullptr);
