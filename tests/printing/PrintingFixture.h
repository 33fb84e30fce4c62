/*
 * Prepares each printing test on top of JobFixture: SetUp adds the local printer, puts qlprint's
 * folder ahead of the saved PATH and blanks QL_LIBREOFFICE, and TearDown restores both variables.
 * Helpers make input files in the machine's scratch folder and return their Windows paths, map an
 * extension to the metafile class, and read results back from the printer queue, the printed job
 * count or a job converted to web pages. TStatusSink stands in for a caller's dispatch object,
 * recording each PrintFileStatus text and failing it when asked.
 */
#pragma once
// A machine with the virtual printer, its spool folder as the product's, and
// qlprint on the path, so that the shell's verbs really print; a sink that
// records the printing events.
#include "common/QLServerLocal.h"
#include "common/QLServerTypeLib.h"
#include "engine/conversion/ConversionExport.h"
#include "engine/jobstore/JobStoreExports.h"
#include "platform/com/BStr.h"
#include "platform/com/Guid.h"
#include "platform/gdi/GdiDc.h"
#include "platform/spooler/WinSpool.h"
#include "platform/vcl/Registry.h"
#include "tests/jobstore/JobFixture.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

// Lives on the test's stack; refs counts references but does not govern lifetime, so Release never
// deletes it.
class TStatusSink final : public IDispatch {
public:
  std::vector<std::string> texts;
  bool fail = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IDispatch ? static_cast<IDispatch *>(this) : nullptr;
    if (!*ppv)
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *dp, VARIANT *,
                                   EXCEPINFO *, UINT *) override {
    // Anything but PrintFileStatus with exactly one BSTR argument is refused with
    // DISP_E_MEMBERNOTFOUND and not recorded.
    if (id != DISPID_PrintFileStatus || dp->cArgs != 1 || dp->rgvarg[0].vt != VT_BSTR)
      return DISP_E_MEMBERNOTFOUND;
    texts.push_back(ql::AnsiFromBStr(dp->rgvarg[0].bstrVal));
    // The text is recorded before fail decides the result, so a failing sink still logs the status
    // it refused.
    return fail ? E_FAIL : S_OK;
  }
  // Starts at 1 for the owning test, so 1 after a run means the run's AddRef and Release calls
  // balanced.
  ULONG refs = 1;
};

struct PrintingFixture : JobFixture {
  // Read when the fixture is built, before SetUp changes PATH, so TearDown and tests can return to
  // it.
  std::string previousPath = std::getenv("PATH") ? std::getenv("PATH") : "";

  void SetUp() override {
    JobFixture::SetUp();
    ASSERT_EQ(ql::spool::AddLocalPrinter("Quenlith", S, true), 0u);
    const std::string tool = QLPRINT_PATH;
    // The folder is the path up to the last slash: with QLPRINT_PATH "/x/bin/qlprint", PATH
    // becomes "/x/bin:" followed by the old PATH.
    setenv("PATH", (tool.substr(0, tool.find_last_of('/')) + ":" + previousPath).c_str(), 1);
    // A machine without Office unless the test registers an application.
    setenv("QL_LIBREOFFICE", "", 1);
  }
  void TearDown() override {
    setenv("PATH", previousPath.c_str(), 1);
    unsetenv("QL_LIBREOFFICE");
  }

  // A one-page metafile in the scratch folder; its Windows path.
  std::string Metafile(const std::string &name, int shade = 0) {
    const std::string host = machine.scratch() + "/" + name;
    // The frame is in hundredths of a millimetre, so 21000 by 29700 is an A4 page.
    RECT frame{0, 0, 21000, 29700};
    HDC dc = CreateEnhMetaFileA(nullptr, host.c_str(), &frame, nullptr);
    PatBlt(dc, 10, 10, 100 + shade, 50, PATCOPY);
    // Deleting the handle that CloseEnhMetaFile returns leaves the file on disk.
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    return ql::ToWindowsPath(host);
  }
  std::string TextFile(const std::string &name, const std::string &text) {
    const std::string host = machine.scratch() + "/" + name;
    std::ofstream(host, std::ios::binary) << text;
    return ql::ToWindowsPath(host);
  }
  // Files of this extension print as metafiles.
  static void PrintAsMetafile(const std::string &extension) {
    TRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(registry.OpenKey(extension, true));
    registry.WriteString("", "emffile");
  }
  // Documents of the printer's queue.
  static std::vector<std::string> QueueDocuments() {
    std::vector<std::string> documents;
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>("Quenlith"), &printer, nullptr))
      return {"<no printer>"};
    DWORD needed = 0, returned = 0;
    // The first call, with no buffer, only reports the size the job list needs.
    EnumJobsA(printer, 0, 0xFFFF, 1, nullptr, 0, &needed, &returned);
    // The extra byte keeps the buffer non-empty when no jobs are queued.
    std::vector<BYTE> buffer(needed + 1);
    EnumJobsA(printer, 0, 0xFFFF, 1, buffer.data(), DWORD(buffer.size()), &needed, &returned);
    const auto *jobs = reinterpret_cast<const JOB_INFO_1A *>(buffer.data());
    for (DWORD i = 0; i < returned; ++i)
      documents.push_back(jobs[i].pDocument ? jobs[i].pDocument : "");
    ClosePrinter(printer);
    return documents;
  }
  static int JobCount() { return GetPrintedJobCount(); }
  // Converts a job (with frames and contents when asked); the web pages by
  // file name.
  std::map<std::string, std::string> ConvertJob(const std::string &job, bool framesAndContents) {
    auto *server = new TLocalQLServer;
    TConversionOptions options{};
    SetDefaultOptions(options);
    options.AddFrames = framesAndContents;
    options.BuildTableOfContents = framesAndContents;
    const std::string out = machine.scratch() + "/Web";
    std::filesystem::create_directories(out);
    SetShortText(options.OutputFolder, ql::ToWindowsPath(out) + "\\");
    SetShortText(options.PrintedJobName, job);
    std::int32_t pages = 0;
    unsigned char document[256] = {};
    // The document name comes back length-prefixed: byte 0 holds the length and the characters
    // follow, as the next statement reads it.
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
