// Office documents printed through the server by real LibreOffice.
#include "tests/server/ServerClient.h"

#include "platform/base/Machine.h"
#include "platform/base/UserFolder.h"
#include "platform/com/BStr.h"
#include "platform/fs/HostPath.h"
#include "platform/shell/ShellApi.h"
#include "server/EngineExports.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

const char *const FlatLetter = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:p>A short letter.</text:p></office:text></office:body>
</office:document>
)";

struct ServerOffice : ConversionFixture {
  std::string soffice;
  void SetUp() override {
    ConversionFixture::SetUp();
    soffice = ql::FindLibreOffice();
    if (soffice.empty() || std::system("/usr/bin/python3 -c 'import uno' 2>/dev/null") != 0)
      GTEST_SKIP() << "LibreOffice with its Python bridge is not installed";
    if (!Engine().PrintFiles)
      GTEST_SKIP() << "the engine library has no PrintFiles export (no print run built)";
  }
  // A Word document made by LibreOffice; its Windows path.
  std::string WordDocument(const std::string &name) {
    const std::string flat = machine.scratch() + "/" + name + ".fodt";
    std::ofstream(flat) << FlatLetter;
    const std::string command = "'" + soffice + "' -env:UserInstallation=file://" +
                                (ql::UserFolder("office", true) + "/profile") +
                                " --headless --norestore --convert-to doc --outdir '" +
                                machine.scratch() + "' '" + flat + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ql::ToWindowsPath(machine.scratch() + "/" + name + ".doc");
  }
};

HRESULT PrintFiles(const TRemoteServer &server, const std::string &file, std::string &description) {
  EXCEPINFO excep{};
  HRESULT hr = server.Invoke("PrintFiles", DISPATCH_METHOD,
                             {LongArg(0), TextArg(file + "\r\n"), LongArg(0)}, nullptr, &excep);
  if (hr == DISP_E_EXCEPTION) {
    hr = excep.scode;
    description = ql::AnsiFromBStr(excep.bstrDescription);
  }
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  return hr;
}

} // namespace

// A client's print run served inside another's (while the first fires its
// status event) is refused at once, the first goes on, and the retry prints.
TEST_F(ServerOffice, APrintRunInsideAnotherIsRefusedAtOnceAndItsRetryPrints) {
  const std::string first = WordDocument("First");
  const std::string second = WordDocument("Second");
  // The client in a process of its own, so that a server that hangs fails
  // the test instead of holding it.
  pid_t client = fork();
  if (client == 0) {
    TRemoteServer outer, inner;
    HRESULT nested = S_OK;
    std::string nestedText, text;
    Advise(outer, [&](DISPID id, DISPPARAMS *) {
      if (id == DISPID_PrintFileStatus && nested == S_OK)
        nested = PrintFiles(inner, second, nestedText);
      return S_OK;
    });
    const HRESULT outerRun = PrintFiles(outer, first, text);
    const HRESULT retry = PrintFiles(inner, second, text);
    std::fprintf(stderr, "outer %08X, nested %08X (%s), retry %08X\n", unsigned(outerRun),
                 unsigned(nested), nestedText.c_str(), unsigned(retry));
    _exit(outerRun == S_OK && nested == RPC_E_CALL_REJECTED &&
                  nestedText.find("printing") != std::string::npos && retry == S_OK
              ? 0
              : 1);
  }
  ASSERT_EQ(WaitProgram(client, 120), 0);
  TRemoteServer server;
  ASSERT_EQ(server.created(), S_OK);
  ql::TVariant count;
  server.Invoke("ScanForPrintedJobs", DISPATCH_METHOD, {}, &count);
  EXPECT_EQ(server.GetLong("PrintedJobCount"), 3); // the sample's and one of each document
}
