#pragma once
// One machine folder for several users of the host: the parts that every
// printing or converting user writes (the folder itself, the registry and
// file-access stores with their lock files, the spooler's queue, the file
// records and the machine's own spool folder) are opened to every user,
// with default entries so that what is made in them later is open too.
// The folder of server sockets takes a private folder of each user; the
// emulated disk's other files, such as the installed drivers, stay as they
// are.
#include <string>
#include <vector>

namespace ql {

// One line per part that could not be opened: its host path and the host's
// reason. Parts another user owns that are open already are passed over.
std::vector<std::string> ShareMachineFolder();

} // namespace ql
