// Users and scripts set the product key with the registry tool; the
// settings follow it.
#include "common/UGlobal.h"
#include "tests/support/TempMachine.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Runs the registry tool built at QLREG_PATH with all output discarded and returns the status from
// std::system. The path is single-quoted so spaces survive the shell. The result is -1 when the
// tool is not built.
int RunRegTool(const std::string &arguments) {
#ifdef QLREG_PATH
  const std::string command = std::string("'") + QLREG_PATH + "' " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str());
#else
  return -1;
#endif
}

} // namespace

// Values the tool adds are read back. A REG_DWORD Name falls back to "Quenlith", and deleting Root
// leaves the spool folder relative, as "Spool\\".
TEST(RegToolSettings, RootAndNameSetWithTheToolAreFollowed) {
#ifndef QLREG_PATH
  GTEST_SKIP() << "registry tool not built";
#endif
  TempMachine machine;
  const std::string key = "\"HKLM\\Software\\Orvane Software\\Brontal2\"";
  // Inside the shell's double quotes the doubled backslash becomes one, so the stored Root keeps
  // its trailing separator.
  ASSERT_EQ(RunRegTool("add " + key + " /v Root /t REG_SZ /d \"Z:\\opt\\quenlith\\\\\" /f"), 0);
  ASSERT_EQ(RunRegTool("add " + key + " /v Name /t REG_SZ /d \"Web Printer\" /f"), 0);
  EXPECT_EQ(GetRootFolder(), "Z:\\opt\\quenlith\\");
  EXPECT_EQ(GetSpoolFolder(), "Z:\\opt\\quenlith\\Spool\\");
  EXPECT_EQ(GetPrinterName(), "Web Printer");

  ASSERT_EQ(RunRegTool("add " + key + " /v Name /t REG_DWORD /d 3 /f"), 0);
  EXPECT_EQ(GetPrinterName(), "Quenlith");
  ASSERT_EQ(RunRegTool("delete " + key + " /v Root /f"), 0);
  EXPECT_EQ(GetSpoolFolder(), "Spool\\");
}
