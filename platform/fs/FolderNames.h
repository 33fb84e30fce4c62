#pragma once
// The entries of host folders by their names without regard to case, for
// the path lookups that look for a name in other case. A folder's names are
// read once and then kept up to date from the host's notices of its changes
// (by this process or any other), so a lookup costs the same in a folder of
// ten entries as in one of thirty thousand; a folder whose changes go
// unnoticed (its times move without a notice) is read again.
#include <string>

namespace ql {

// The entry of the host folder (empty for the root) whose name equals name
// but for case (compared as the system's 8-bit text); empty when none.
std::string FindEntryIgnoringCase(const std::string &folder, const std::string &name);

} // namespace ql
