#pragma once
// Access lists of files and folders for the layer's identities. The host's
// own permissions prove nothing while tests run as root, so a list set on a
// file or folder (SetNamedSecurityInfoA) is kept in the machine folder's
// "file-access.txt" by host path and checked when a file is opened for
// writing or created. A path for which no list is in force (neither its own
// nor one inherited from a folder above it) is left to the host.
#include "platform/security/AccessList.h"

#include <optional>
#include <string>

namespace ql {

// The canonical host path the store keys by: the existing path resolved,
// or, for a missing one, its resolved folder and its name. Empty when not
// even the folder exists.
std::string FileAccessKey(const std::string &hostPath);
// The path's own list.
std::optional<AccessList> OwnFileAccess(const std::string &hostPath);
// The list in force: the path's own, else what it inherits from the
// nearest folder above that has one (files take the object-inherited
// entries, folders the container-inherited ones); none when no folder up
// to the root has a list.
std::optional<AccessList> EffectiveFileAccess(const std::string &hostPath, bool folder);
// True when no list is in force or it grants every desired right (generic
// rights are mapped to file rights first).
bool FileAccessAllowed(const std::string &hostPath, bool folder, ACCESS_MASK desired);
// Replaces the path's own list (no access check). Returns a Win32 error.
unsigned long StoreFileAccess(const std::string &hostPath, const AccessList &list);
// The entries a child receives from a folder's list.
AccessList InheritedFileAccess(const AccessList &folderList, bool childIsFolder);

} // namespace ql
