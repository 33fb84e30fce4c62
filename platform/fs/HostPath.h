#pragma once
// Windows path text on the host. The system keeps Windows path rules ("C:\"
// roots, '\' separators, names without regard to case); the mapping to a
// host path happens at each file system call, through the drive map of the
// machine folder (file "drives", lines "X: /host/folder"; defaults Z: = /
// and C: = <machine>/drive_c). A path starting with '/' is a host path.
#include <map>
#include <string>

namespace ql {

// Letter (upper case) -> host folder without trailing slash ("" for /).
std::map<char, std::string> DriveMap();

// The host path (UTF-8) of Windows path text (code page 1252). Names that
// do not exist exactly are looked up without regard to case. Empty when the
// text names no host path (unknown drive, network path, empty text).
std::string ToHostPath(const std::string &windowsPath);
// Windows path text of a host path; relative paths are made absolute first.
std::string ToWindowsPath(const std::string &hostPath);
// Name comparison as the system does it (1252 text, case-insensitive).
bool SameFileName(const std::string &a, const std::string &b);
// DOS wildcard match ('*', '?'; "*.*" matches every name).
bool MatchFilePattern(const std::string &pattern, const std::string &name);
// The Win32 error of an errno value.
unsigned long ErrorFromErrno(int err);

} // namespace ql
