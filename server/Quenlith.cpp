// Quenlith [-Embedding | -Automation | -RegServer | -UnregServer]
//
// The automation server of the class Quenlith.QLServer. Every start writes
// the class registration (errors ignored, except with -RegServer, which
// registers and ends; -UnregServer removes it and ends). Started by COM
// (-Embedding or -Automation) it ends when its last object is released;
// started otherwise it serves until it is ended from outside. Any other
// parameter is refused with the usage (exit code 2).
#include "common/UGlobal.h"
#include "platform/base/HeapSettings.h"
#include "platform/com/ComServer.h"
#include "platform/fs/HostPath.h"
#include "server/AutomationServer.h"
#include "server/EngineExports.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

std::string ProgramPath(const char *argv0) {
  char buffer[PATH_MAX] = {0};
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string(argv0);
}

void Usage(FILE *to) {
  std::fprintf(to, "usage: Quenlith [-Embedding | -Automation | -RegServer | -UnregServer]\n"
                   "Serves Quenlith.QLServer objects to scripts and programs.\n");
}

} // namespace

int main(int argc, char **argv) {
  ql::KeepFreedHeapMemory();
  std::vector<std::string> parameters(argv + 1, argv + argc);
  for (const auto &p : parameters) {
    if (p == "--help") {
      Usage(stdout);
      return 0;
    }
    if (p == "--version") {
      std::printf("Quenlith 3.0\n");
      return 0;
    }
  }
  if (std::string unknown = UnknownParameter(parameters); !unknown.empty()) {
    std::fprintf(stderr, "Quenlith: unknown parameter \"%s\"\n", unknown.c_str());
    Usage(stderr);
    return 2;
  }
  if (std::string problem = ProductProblem(true); !problem.empty()) {
    std::fprintf(stderr, "Quenlith: %s\n", problem.c_str());
    return 1;
  }
  const TStartMode mode = ParseStartMode(parameters);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::string program = ProgramPath(argv[0]);
  std::string error;
  if (mode == TStartMode::Unregister) {
    if (!UnregisterServer(error))
      std::fprintf(stderr, "Quenlith: %s\n", error.c_str());
    return 0;
  }
  if (!RegisterServer(program, error) && mode == TStartMode::Register) {
    std::fprintf(stderr, "Quenlith: cannot register the server: %s\n", error.c_str());
    return 1;
  }
  if (mode == TStartMode::Register)
    return 0;
  Engine();
  return RunServer(mode);
}
