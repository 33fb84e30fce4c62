#pragma once
// The line protocol to the LibreOffice side of an application: a helper
// process that owns one LibreOffice instance and answers member calls on
// the objects it hands out.
#include <string>
#include <sys/types.h>
#include <vector>

namespace ql::office {

// The helper program's text.
const char *OfficeBridgeScript();

class TOfficeBridge {
public:
  // Starts the helper for a ProgID with LibreOffice's program; raises
  // EOleSysError CO_E_SERVER_EXEC_FAILURE when it cannot start.
  TOfficeBridge(const std::string &progId, const std::string &program, bool visible);
  ~TOfficeBridge();
  TOfficeBridge(const TOfficeBridge &) = delete;
  TOfficeBridge &operator=(const TOfficeBridge &) = delete;

  struct TReply {
    bool isObject = false;
    long object = 0;
    std::string value; // UTF-8
  };
  // Calls a member of an object (0 is the application); raises EOleSysError
  // with the helper's message when the member fails, RPC_E_DISCONNECTED when
  // the instance has ended (it is then stopped).
  TReply Call(long object, const std::string &member,
              const std::vector<std::string> &arguments = {});
  // Forgets an object; never raises.
  void Release(long object) noexcept;

  // The printer the application prints to (its active printer).
  std::string ActivePrinter;

private:
  TReply Exchange(const std::string &request);
  void Stop() noexcept;
  [[noreturn]] void Ended(const std::string &why);
  void WaitForHelper() noexcept;

  pid_t pid = -1;
  int profileLock = -1;
  int channel = -1; // a stream socket: a broken helper raises no signal
  std::string pending;
};

} // namespace ql::office
