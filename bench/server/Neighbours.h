#pragma once
// Other clients of the server while a benchmark measures one: clients
// converting in processes of their own, a client held at the nesting limit,
// and one that sends calls and never reads the answers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

namespace bench {

// The argument that makes the benchmark program a converting client.
inline constexpr const char *ConvertingClientSwitch = "--converting-client";

// Converts job into folder (host path) through the server until killed.
int RunConvertingClient(const std::string &job, const std::string &folder);

class TNeighbours {
public:
  enum TKind { None, Converting30, NestedToTheLimit, Stalled };
  // Starts the neighbours of the kind; program is this benchmark program.
  TNeighbours(TKind kind, const std::string &program, const std::string &job,
              const std::string &folder);
  ~TNeighbours();
  TNeighbours(const TNeighbours &) = delete;
  TNeighbours &operator=(const TNeighbours &) = delete;
  // Whether the neighbours are in place (the nesting one at its limit).
  bool Ready() const { return ready_; }
  static const char *Name(TKind kind);

private:
  void StartConverting(const std::string &program, const std::string &job,
                       const std::string &folder);
  void NestToTheLimit();
  void Stall();

  std::vector<pid_t> clients_;
  int raw_ = -1;
  std::vector<std::string> heldEvents_; // answers the nesting client still owes
  bool ready_ = true;
};

} // namespace bench
