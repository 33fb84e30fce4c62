#pragma once
// The emulated machine folder: every piece of machine state (registry,
// version, drive map, drive_c, spooler) lives below it. Read afresh at every
// call so that a process (or a test) may switch machines through QL_MACHINE.
#include <string>

namespace ql {

// Host path of the machine folder, no trailing slash; created on first use.
// $QL_MACHINE when set, else ${XDG_DATA_HOME:-~/.local/share}/quenlith.
std::string MachineFolder();
// Host path of a file or folder inside the machine folder.
std::string MachineFile(const std::string &name);
// Empty when the machine folder can hold the machine's state, else what is
// wrong with it, naming its host path ("... is a file, not a folder", "...
// cannot be written: <reason>"). A missing folder is created when create is
// set and reported otherwise. For tools to check before they start.
std::string MachineFolderProblem(bool create);
// Whole contents of a machine-folder file; empty when missing or unreadable.
std::string ReadMachineText(const std::string &name, bool *exists = nullptr);

} // namespace ql
