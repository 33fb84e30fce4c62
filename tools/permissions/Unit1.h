#pragma once
// The access-rights tool's grants: Everyone gets full control, inherited
// by everything below, on a registry key or on a file or folder.
#include <string>

// Key below HKEY_LOCAL_MACHINE; true when its list was set.
bool GrantRegistryKey(const std::string &key);
// A file or a folder; true when the list could be built.
bool GrantFile(const std::string &path);
// Folder ends with a backslash. On NT 4 every file and folder below is
// granted one by one; on Windows 2000 the folder passes the entry on
// itself; other families are left alone. False for a missing folder.
bool GrantFolder(const std::string &folder);
// The folders below the program's folder that the engine writes into.
extern const char *const WritableFolders[2];
// What the tool does on this machine for the program's folder; false when
// the product key could not be granted on a family that has access rights.
bool GrantProductAccess(const std::string &programFolder);
