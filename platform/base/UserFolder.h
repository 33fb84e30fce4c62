#pragma once
// A folder of the machine folder that every user shares as /tmp is shared
// (each makes a folder of their own in it, none may take away another's),
// and the user's own folder in it, which nobody else may enter.
#include <string>

namespace ql {

// The user's folder "NAME/<uid>" of the machine folder, made (with NAME)
// when create is set; empty when it is missing, another user's, or open to
// others.
std::string UserFolder(const std::string &name, bool create);

} // namespace ql
