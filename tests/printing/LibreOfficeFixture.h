#pragma once
// Documents made by the test as flat ODF and converted by LibreOffice
// (with the machine's own profile, which the printers' instances then
// reuse), for printing through the real applications.
#include "platform/base/UserFolder.h"
#include "platform/office/LibreOffice.h"
#include "tests/printing/PrintingFixture.h"

#include <cstdlib>
#include <fstream>

struct LibreOfficeFixture : PrintingFixture {
  std::string soffice;

  void SetUp() override {
    PrintingFixture::SetUp();
    unsetenv("QL_LIBREOFFICE");
    soffice = ql::FindLibreOffice();
    if (soffice.empty() || std::system("/usr/bin/python3 -c 'import uno' 2>/dev/null") != 0)
      GTEST_SKIP() << "LibreOffice with its Python bridge is not installed";
    StartPrint();
  }
  void TearDown() override {
    if (!soffice.empty())
      StopPrint();
    PrintingFixture::TearDown();
  }
  // Writes the flat document and converts it to the extension's format;
  // the Windows path of the result.
  std::string Convert(const std::string &name, const std::string &flat, const std::string &to) {
    const std::string source = machine.scratch() + "/" + name;
    std::ofstream(source) << flat;
    const std::string command = "'" + soffice + "' -env:UserInstallation=file://" +
                                (ql::UserFolder("office", true) + "/profile") +
                                " --headless --norestore --convert-to " + to + " --outdir '" +
                                machine.scratch() + "' '" + source + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string result = source.substr(0, source.rfind('.')) + "." + to;
    EXPECT_TRUE(std::ifstream(result).good()) << result;
    return ql::ToWindowsPath(result);
  }
};
