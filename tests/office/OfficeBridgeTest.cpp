#include "platform/office/OfficeBridge.h"

#include "platform/com/ComTypes.h"
#include "platform/shell/ShellApi.h"
#include "platform/vcl/SysUtils.h"
#include "tests/office/OfficeFixture.h"

#include <chrono>
#include <thread>

namespace {

using ql::office::TOfficeBridge;

struct OfficeBridgeTest : OfficeFixture {
  void TearDown() override { unsetenv("QL_OFFICE_START_SECONDS"); }
};

// A LibreOffice that never answers on its pipe, as a program that starts a
// second process (as the launcher starts the office itself) and then waits
// for ever or ends at once: when the start fails, no process of it is left,
// and the error tells how long the bridge waited.
TEST_F(OfficeBridgeTest, AStartThatFailsLeavesNoProcessOfLibreOffice) {
  setenv("QL_OFFICE_START_SECONDS", "2", 1);
  struct Case {
    const char *name, *ending, *message;
  } cases[] = {
      {"waits", "echo $$ >> waits.pids\nexec sleep 1000\n", "did not answer within 2 seconds"},
      {"ends", "exit 3\n", "ended with status 3 before it answered"},
  };
  for (const auto &c : cases) {
    const std::string pids = std::string(c.name) + ".pids";
    const std::string program = Script(c.name, "cd '" + machine.scratch() +
                                                   "'\nsleep 1000 &\necho $! >> " + pids + "\n" +
                                                   c.ending);
    try {
      TOfficeBridge bridge("Word.Application", program, false);
      ADD_FAILURE() << c.name << ": started";
    } catch (const EOleSysError &e) {
      EXPECT_EQ(e.ErrorCode, CO_E_SERVER_EXEC_FAILURE) << c.name;
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.name << ": " << e.Message();
    }
    const auto started = Pids(pids);
    EXPECT_FALSE(started.empty()) << c.name;
    for (pid_t pid : started) {
      // The group was killed; a process's end takes the kernel a moment.
      for (int i = 0; i < 100 && Running(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_FALSE(Running(pid)) << c.name << ": process " << pid << " is still running";
      kill(pid, SIGKILL);
    }
  }
}

// A LibreOffice, or the bridge's helper, killed while a document is worked
// on: the next call fails as a call of an ended server, and nothing of the
// instance is left running.
TEST_F(OfficeBridgeTest, AKilledInstanceEndsAsAServerThatIsGone) {
  const std::string soffice = ql::FindLibreOffice();
  if (soffice.empty())
    GTEST_SKIP() << "LibreOffice is not installed";
  for (const char *killed : {"soffice.bin", "bridge.py"}) {
    TOfficeBridge bridge("Word.Application", soffice, false);
    int kills = 0;
    for (pid_t pid : MachineProcesses()) {
      const std::string line = ProcessFile(std::to_string(pid), "cmdline");
      if (line.find(killed) != std::string::npos && kill(pid, SIGKILL) == 0)
        ++kills;
    }
    ASSERT_GT(kills, 0) << killed;
    const std::string file = machine.scratch() + "/missing.doc";
    HRESULT code = S_OK;
    for (int i = 0; i < 50 && code != RPC_E_DISCONNECTED; ++i)
      try {
        bridge.Call(0, "Open", {file});
      } catch (const EOleSysError &e) {
        code = e.ErrorCode;
        if (code != RPC_E_DISCONNECTED) // killed, but not yet seen as gone
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    EXPECT_EQ(code, RPC_E_DISCONNECTED) << killed;
    auto left = MachineProcesses();
    for (int i = 0; i < 100 && !left.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      left = MachineProcesses();
    }
    EXPECT_TRUE(left.empty()) << killed << ": " << ::testing::PrintToString(left);
  }
}

} // namespace
