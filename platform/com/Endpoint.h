#pragma once
// Sockets of running servers: <machine>/com/<uid>/<class id>, in a folder
// only its user may enter; both ends check that the peer runs as the same
// user.
#include "platform/com/ComTypes.h"

#include <string>

namespace ql {

// Host path of the class's socket; empty when the user's folder is not
// safe (someone else's, or open to others). create makes the folder.
std::string EndpointFor(REFCLSID clsid, bool create);
// A connected socket, or -1 (nothing listening, another user's, or a
// server that took no more peers for ServerStartTimeout milliseconds).
int ConnectEndpoint(const std::string &path);
// A listening, non-blocking socket at path, or -1 with errno (EADDRINUSE
// when a server already listens there).
int ListenEndpoint(const std::string &path);
bool PeerIsSameUser(int fd);

} // namespace ql
