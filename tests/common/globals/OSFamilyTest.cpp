/*
 * Each case writes three numbers into the machine's "version" file and expects the family number
 * GetOSFamily derives from them. Unreadable text gives 0, and a machine whose version file is not
 * written gives 3.
 */
#include "common/UGlobal.h"
#include "tests/support/TempMachine.h"
#include <fstream>
#include <gtest/gtest.h>

namespace {

void SetVersion(const TempMachine &machine, const std::string &text) {
  std::ofstream(machine.file("version")) << text << "\n";
}

} // namespace

TEST(OSFamily, EachVersionGivesItsFamily) {
  const std::pair<const char *, int> cases[] = {
      {"2 4 0", 2},                 // NT 4
      {"2 5 0", 3},                 // 2000
      {"2 5 1", 0},                 // XP
      {"2 5 2", 0},                 // Server 2003
      {"2 6 0", 3},                 // a later NT x.0
      {"2 3 51", 0},                // NT 3.51
      {"2 3 0", 0},  {"1 4 10", 1}, // 98
      {"1 4 90", 1},                // Me
      {"1 0 0", 1},                 // 9x whatever the numbers
      {"0 3 10", 0},                // Win32s
      {"fail", 0},
  };
  for (const auto &[version, family] : cases) {
    // A fresh machine per case keeps each version file separate from the others.
    TempMachine machine;
    SetVersion(machine, version);
    EXPECT_EQ(GetOSFamily(), family) << version;
  }
}

TEST(OSFamily, DefaultMachineIsWindows2000) {
  TempMachine machine;
  EXPECT_EQ(GetOSFamily(), 3);
}
