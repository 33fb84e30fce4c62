#pragma once
// Why a host file cannot be read, in the host's words.
#include <string>

namespace ql {

// Empty when the host path names a file that can be opened for reading;
// else the system's reason ("No such file or directory", "Is a
// directory", "Permission denied"...).
std::string HostFileProblem(const std::string &hostPath);

} // namespace ql
