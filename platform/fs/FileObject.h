#pragma once
// The kernel object behind a file handle of CreateFileA, and the metadata
// that the host's file systems do not keep (creation time, DOS attribute
// bits): stored in user.ql.* extended attributes, or in a table in the
// machine folder where the file system refuses them.
#include "platform/base/KernelObject.h"
#include "platform/base/WinTypes.h"

#include <string>
#include <sys/stat.h>

namespace ql {

struct FileObject : KernelObject {
  int fd = -1;
  std::string hostPath;
  bool canRead = false;
  bool canWrite = false;
  bool deleteOnClose = false;
  ~FileObject() override;
};

// Attributes of a host file: folder, read-only (no write bits), archive,
// hidden for dot names, and the stored hidden/system/archive bits.
DWORD AttributesOf(const std::string &hostPath, const struct stat &st);
// Stores the hidden, system and archive bits of attributes.
void StoreExtraAttributes(const std::string &hostPath, DWORD attributes);
FILETIME CreationTimeOf(const std::string &hostPath, const struct stat &st);
bool StoreCreationTime(const std::string &hostPath, int fd, const FILETIME &time);
// Drops metadata kept in the machine folder for a file about to go.
void ForgetMetadata(const struct stat &st);
// Takes the file exclusively for a moment: false when any handle holds it.
bool FileIsFree(const std::string &hostPath);

} // namespace ql
