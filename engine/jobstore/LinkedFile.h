#pragma once
// Whether a name of the spool folder is a link.
#include <string>

// True when the name is a link: a symbolic link, or a file with a second
// name. A job file that is one is no job: it may reach any file.
bool IsLinkedFile(const std::string &fileName);
