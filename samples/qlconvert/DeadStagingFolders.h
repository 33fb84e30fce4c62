#pragma once
// The staging folders of qlconvert runs that ended on the way (killed, say).
// A run holds a lock on its staging folder for as long as it lives; a
// staging folder that no run holds and in which nothing has been written for
// the job store's ten minutes is removed.
#include <string>

// Removes the dead ".qlconvert-" folders directly inside hostParent.
void RemoveDeadStagingFolders(const std::string &hostParent);
