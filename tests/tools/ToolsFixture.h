#pragma once
// A fresh machine folder set up as the README says: a product folder with
// its Images and Spool folders, and the product key's Root pointing at it.
#include "tests/support/RunTool.h"
#include "tests/support/TempMachine.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

struct ToolsFixture : ::testing::Test {
  TempMachine machine;
  std::string product = machine.scratch() + "/product";
  std::string out = machine.scratch() + "/web";

  void SetUp() override {
    std::filesystem::create_directories(product + "/Spool");
    std::filesystem::copy(QL_IMAGES_DIR, product + "/Images");
    std::string root = "Z:" + product + "/";
    for (char &c : root)
      c = c == '/' ? '\\' : c;
    ToolRun reg = Run(std::string(QL_TOOL_QLREG) +
                      " add 'HKLM\\SOFTWARE\\Orvane Software\\Brontal2' /v Root /t REG_SZ /d " +
                      ShellQuoted(root + "\\") + " /f");
    ASSERT_EQ(reg.status, 0) << reg.err;
  }

  static ToolRun Run(const std::string &command, const std::string &input = "") {
    return RunTool(command, input);
  }
  static ToolRun PrintSample(int pages = 3) {
    return RunTool(std::string(QL_TOOL_PRINT_SAMPLE) + " --pages " + std::to_string(pages));
  }
  // Draws a one-page metafile named fileName in the scratch folder and
  // prints it with qlprint, as a user prints a file of that name.
  ToolRun PrintMetafile(const std::string &fileName) const;
  ToolRun Convert(const std::string &arguments) const {
    return RunTool(std::string(QL_TOOL_QLCONVERT) + " " + arguments);
  }
  // The names of a folder's entries, sorted.
  static std::vector<std::string> Entries(const std::string &folder);
};
