/*
 * Drives the qlmachine tool as a child process against a temporary machine. It checks that
 * "restart" carries out moves queued with MOVEFILE_DELAY_UNTIL_REBOOT, and that "version" changes
 * what GetVersionExA reports or makes it fail. It also checks that bad arguments are refused.
 */
#include "platform/base/WinSystem.h"
#include "tests/fs/FsFixture.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// QLMACHINE_PATH is supplied at build time; output is discarded, and a child that did not exit
// normally gives -1.
int Qlmachine(const std::string &args) {
  std::string command = std::string(QLMACHINE_PATH) + " " + args + " >/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Qlmachine, RestartPerformsTheDelayedMovesAndVersionIsSet) {
  TempMachine machine;
  std::string from = machine.scratch() + "/new.dll", to = machine.scratch() + "/old.dll";
  MakeHostFile(from, "new");
  MakeHostFile(to, "old");
  // The move is only queued, so the target keeps its old text until the restart.
  ASSERT_TRUE(MoveFileExA(from.c_str(), to.c_str(),
                          MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(HostText(to), "old");
  ASSERT_EQ(Qlmachine("restart"), 0); // QL_MACHINE is inherited
  EXPECT_EQ(HostText(to), "new");
  EXPECT_FALSE(HostExists(from));

  ASSERT_EQ(Qlmachine("version 2 4 0"), 0);
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 4u);
  // After "version fail", GetVersionExA itself reports failure.
  ASSERT_EQ(Qlmachine("version fail"), 0);
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_NE(Qlmachine("bogus"), 0);
}

// What cannot be parsed is refused, and the version stays as it was.
TEST(Qlmachine, RefusesVersionsItCannotParse) {
  TempMachine machine;
  ASSERT_EQ(Qlmachine("version 2 5 0"), 0);
  for (const char *bad : {"version abc def ghi", "version 3 5 0", "version 2 5", "version 2 x 0",
                          "version 2 5 0 1", "version 2 -1 0", "folder now"}) {
    SCOPED_TRACE(bad);
    // Exit status 2 marks refused arguments, and the check after the loop shows the version set
    // before is untouched.
    EXPECT_EQ(Qlmachine(bad), 2);
  }
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(Qlmachine("--help"), 0);
  EXPECT_EQ(Qlmachine("--version"), 0);
}

} // namespace
