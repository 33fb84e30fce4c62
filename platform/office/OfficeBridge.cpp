#include "platform/office/OfficeBridge.h"

#include "platform/base/Machine.h"
#include "platform/base/UserFolder.h"
#include "platform/com/ComTypes.h"
#include "platform/vcl/SysUtils.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace ql::office {

namespace {

std::string Escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string Unescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      c = text[++i];
      c = c == 't' ? '\t' : c == 'n' ? '\n' : c;
    }
    out += c;
  }
  return out;
}

[[noreturn]] void CannotStart(const std::string &why) {
  throw EOleSysError("Server execution failed: " + why, CO_E_SERVER_EXEC_FAILURE);
}

// The user's own folder for LibreOffice in the machine folder: its helper
// program, profile and lock are nobody else's, as another user's programs
// and settings must never run as this user.
std::string OfficeFolder() {
  const std::string folder = UserFolder("office", true);
  if (folder.empty())
    CannotStart("the folder " + MachineFile("office") + "/" + std::to_string(geteuid()) +
                " is not the user's own");
  return folder;
}

// The helper program in the user's folder, rewritten when it differs.
std::string BridgeFile(const std::string &folder) {
  const std::string path = folder + "/bridge.py";
  const std::string name = "office/" + std::to_string(geteuid()) + "/bridge.py";
  if (ReadMachineText(name) != OfficeBridgeScript()) {
    const std::string temp = path + ".new";
    std::ofstream(temp, std::ios::binary | std::ios::trunc) << OfficeBridgeScript();
    std::rename(temp.c_str(), path.c_str());
  }
  return path;
}

} // namespace

TOfficeBridge::TOfficeBridge(const std::string &progId, const std::string &program, bool visible) {
  const std::string folder = OfficeFolder();
  const std::string script = BridgeFile(folder);
  const std::string profile = folder + "/profile";
  // One instance a profile at a time: a second LibreOffice started on a
  // profile in use hands its work to the first and ends.
  profileLock =
      open((folder + "/profile.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (profileLock < 0 || flock(profileLock, LOCK_EX) != 0) {
    Stop();
    CannotStart("the profile cannot be locked");
  }
  const char *python = std::getenv("QL_PYTHON") ? std::getenv("QL_PYTHON") : "/usr/bin/python3";
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    CannotStart("no socket");
  pid = fork();
  if (pid == 0) {
    // The helper leads a process group of its own, which LibreOffice's
    // processes join: the whole instance ends with the group.
    setpgid(0, 0);
    dup2(ends[1], 0);
    dup2(ends[1], 1);
    const std::string shown = visible ? "1" : "0";
    execl(python, python, script.c_str(), progId.c_str(), program.c_str(), profile.c_str(),
          shown.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  channel = ends[0];
  if (pid > 0)
    setpgid(pid, pid);
  if (pid < 0) {
    Stop();
    CannotStart("no process");
  }
  try {
    Exchange({});
  } catch (const EOleSysError &e) {
    Stop();
    CannotStart(e.Message());
  }
}

TOfficeBridge::~TOfficeBridge() {
  Stop();
}

void TOfficeBridge::Stop() noexcept {
  if (channel >= 0)
    close(std::exchange(channel, -1));
  if (pid > 0)
    WaitForHelper();
  if (profileLock >= 0)
    close(std::exchange(profileLock, -1));
}

void TOfficeBridge::WaitForHelper() noexcept {
  // The helper ends LibreOffice when its input closes; give it the time a
  // clean end takes, then stop it. Whatever of its group is left then (a
  // LibreOffice that did not start or did not quit, or one whose helper was
  // killed) ends with it.
  bool ended = false;
  for (int i = 0; i < 300 && !ended; ++i) {
    ended = waitpid(pid, nullptr, WNOHANG) == pid;
    if (!ended)
      usleep(100000);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  kill(-pid, SIGKILL);
  pid = -1;
}

void TOfficeBridge::Ended(const std::string &why) {
  // Nothing of the instance is left running, nor its profile locked, while
  // its objects are still held.
  Stop();
  throw EOleSysError(why, RPC_E_DISCONNECTED);
}

TOfficeBridge::TReply TOfficeBridge::Call(long object, const std::string &member,
                                          const std::vector<std::string> &arguments) {
  std::string request = std::to_string(object) + "\t" + Escape(member);
  for (const auto &a : arguments)
    request += "\t" + Escape(a);
  return Exchange(request + "\n");
}

void TOfficeBridge::Release(long object) noexcept {
  try {
    if (object != 0 && channel >= 0)
      Call(object, "Release");
  } catch (...) {
  }
}

TOfficeBridge::TReply TOfficeBridge::Exchange(const std::string &request) {
  for (size_t done = 0; done < request.size();) {
    const ssize_t n = send(channel, request.data() + done, request.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      Ended("The application has ended");
    done += size_t(n);
  }
  size_t end;
  while ((end = pending.find('\n')) == std::string::npos) {
    char buffer[65536];
    const ssize_t n = recv(channel, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      Ended("The application has ended");
    pending.append(buffer, size_t(n));
  }
  const std::string line = pending.substr(0, end);
  pending.erase(0, end + 1);
  const size_t tab = line.find('\t');
  const std::string kind = line.substr(0, tab);
  const std::string value = tab == std::string::npos ? "" : Unescape(line.substr(tab + 1));
  if (kind == "e")
    throw EOleSysError(value, DISP_E_EXCEPTION);
  if (kind == "d")
    Ended(value);
  TReply reply;
  reply.isObject = kind == "o";
  reply.value = value;
  if (reply.isObject)
    reply.object = std::atol(value.c_str());
  return reply;
}

} // namespace ql::office
