#include "platform/com/Endpoint.h"

#include "platform/base/UserFolder.h"
#include "platform/com/ComServer.h"
#include "platform/com/Guid.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace ql {

namespace {

bool FillAddress(const std::string &path, sockaddr_un &address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path)
    return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string ClassName(REFCLSID clsid) {
  std::string text = GuidToString(clsid); // "{...}"
  return text.substr(1, text.size() - 2);
}

} // namespace

std::string ServerEndpoint(REFCLSID clsid) {
  std::string folder = UserFolder("com", false);
  return folder.empty() ? std::string() : folder + "/" + ClassName(clsid);
}

std::string EndpointFor(REFCLSID clsid, bool create) {
  std::string folder = UserFolder("com", create);
  return folder.empty() ? std::string() : folder + "/" + ClassName(clsid);
}

bool PeerIsSameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
    return false;
  return peer.uid == geteuid();
}

int ConnectEndpoint(const std::string &path) {
  sockaddr_un address;
  if (!FillAddress(path, address))
    return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  // A server whose queue of waiting peers is full is waited for this long
  // at most; the limit is lifted again once connected.
  timeval limit{ServerStartTimeout / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      !PeerIsSameUser(fd)) {
    close(fd);
    return -1;
  }
  limit = timeval{0, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

int ListenEndpoint(const std::string &path) {
  sockaddr_un address;
  if (!FillAddress(path, address))
    return -1;
  // A socket file without a server behind it is left over from a server
  // that was killed; one with a server behind it belongs to that server.
  int probe = ConnectEndpoint(path);
  if (probe >= 0) {
    close(probe);
    errno = EADDRINUSE;
    return -1;
  }
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(fd, 64) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

} // namespace ql
