// A print run through the server from a fresh machine folder, with the
// program folder's own programs as the print verbs: a damaged metafile, a
// Word document with Quick Print on, a name with a colon, and another
// process printing on the same machine folder at the same time.
#include "tests/server/ServerClient.h"

#include "platform/base/UserFolder.h"
#include "platform/com/BStr.h"
#include "platform/fs/HostPath.h"
#include "platform/shell/ShellApi.h"
#include "server/EngineExports.h"

#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

const char *const FlatText = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:p>Words of the report</text:p></office:text></office:body>
</office:document>
)";

struct ServerPrintRun : ConversionFixture {
  void SetUp() override {
    ConversionFixture::SetUp();
    InstallPrograms();
  }
  // A Word document made by LibreOffice; empty without it.
  std::string WordDocument() {
    const std::string soffice = ql::FindLibreOffice();
    if (soffice.empty())
      return {};
    const std::string flat = output + "/report.fodt";
    std::ofstream(flat) << FlatText;
    const std::string command = "'" + soffice + "' -env:UserInstallation=file://" +
                                (ql::UserFolder("office", true) + "/profile") +
                                " --headless --norestore --convert-to doc --outdir '" + output +
                                "' '" + flat + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return output + "/report.doc";
  }
  static HRESULT Method(const TRemoteServer &server, const std::string &name) {
    ql::TVariant result;
    return server.Invoke(name, DISPATCH_METHOD, {}, &result);
  }
};

} // namespace

TEST_F(ServerPrintRun, EveryCallReturnsWithTheRightFilesPrintedAndFailed) {
  if (!Engine().PrintFiles)
    GTEST_SKIP() << "the engine library has no PrintFiles export (no print run built)";
  const std::string bad = output + "/bad.emf";
  std::ofstream(bad) << "no metafile at all";
  std::filesystem::create_directories(output + "/col:on");
  const std::string colon = output + "/col:on/10:30 notes.emf";
  Metafile(colon);
  const std::string car = output + "/car.emf";
  Metafile(car);
  const std::string doc = WordDocument();
  std::string list;
  for (const std::string &file : {bad, colon, doc})
    if (!file.empty())
      list += ql::ToWindowsPath(file) + "\r\n";

  TRemoteServer server;
  ASSERT_EQ(server.created(), S_OK);
  const LONG before = server.GetLong("PrintedJobCount");
  ASSERT_EQ(server.Put("QuickViewPrinting", 1), S_OK);
  ASSERT_EQ(Method(server, "StartPrint"), S_OK);
  // Another process prints on the same machine folder meanwhile.
  const pid_t other = StartProgram(PRINT_FILES_PATH, {car});
  ASSERT_GT(other, 0);
  EXCEPINFO excep{};
  EXPECT_EQ(server.Invoke("PrintFiles", DISPATCH_METHOD, {LongArg(0), TextArg(list), LongArg(1)},
                          nullptr, &excep),
            DISP_E_EXCEPTION);
  const std::string message = ql::AnsiFromBStr(excep.bstrDescription);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  int status = -1;
  waitpid(other, &status, 0);
  EXPECT_EQ(Method(server, "StopPrint"), S_OK);
  // Only the damaged metafile failed, with qlprint's reason.
  const std::string failed = ql::ToWindowsPath(bad) + "\r\n\r\n" + ql::ToWindowsPath(bad) + ": ";
  EXPECT_EQ(message.substr(0, failed.size()), failed) << message;
  EXPECT_NE(message.find("not an enhanced metafile"), std::string::npos) << message;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process's run";
  // The colon's file, the document and the other process's file.
  EXPECT_EQ(server.GetLong("PrintedJobCount"), before + (doc.empty() ? 2 : 3));
}
