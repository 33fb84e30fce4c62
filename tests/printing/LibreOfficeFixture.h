#pragma once
// Documents made by the test as flat ODF and converted by LibreOffice
// (with the machine's own profile, which the printers' instances then
// reuse), for printing through the real applications.
#include "common/QLServerLocal.h"
#include "engine/conversion/ConversionExport.h"
#include "platform/office/LibreOffice.h"
#include "tests/printing/PrintingFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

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
                                machine.file("office/profile") +
                                " --headless --norestore --convert-to " + to + " --outdir '" +
                                machine.scratch() + "' '" + source + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string result = source.substr(0, source.rfind('.')) + "." + to;
    EXPECT_TRUE(std::ifstream(result).good()) << result;
    return ql::ToWindowsPath(result);
  }
  // Converts a job with frames and contents; the web pages by file name.
  std::map<std::string, std::string> ConvertJob(const std::string &job) {
    auto *server = new TLocalQLServer;
    TConversionOptions options{};
    SetDefaultOptions(options);
    options.AddFrames = 1;
    options.BuildTableOfContents = 1;
    const std::string out = machine.scratch() + "/Web";
    std::filesystem::create_directories(out);
    SetShortText(options.OutputFolder, ql::ToWindowsPath(out) + "\\");
    SetShortText(options.PrintedJobName, job);
    std::int32_t pages = 0;
    unsigned char document[256] = {};
    EXPECT_EQ(ExtractPrintedJobInfo(&pages, document, 255, job.c_str()), 0);
    SetShortText(options.DocumentName,
                 std::string(reinterpret_cast<char *>(document + 1), document[0]));
    options.PageCount = std::int16_t(pages);
    ConvertPrintedJobToHTML(options, 0, 0, nullptr, server);
    server->Release();
    std::map<std::string, std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(out))
      if (e.path().extension() == ".htm" || e.path().extension() == ".html") {
        const Bytes page = ReadHostFile(e.path().string());
        files[e.path().filename().string()] = std::string(page.begin(), page.end());
      }
    return files;
  }
};
