/*
 * The fixture gives each test an isolated product and output folder and runs one conversion thread
 * against them. SetUp points the registry's product root at the scratch folder, so GetSpoolFolder
 * and the image copy resolve there. MakeJob writes job.spl and points the options at it. Run feeds
 * the options through CopyOptions and ReadServerSettings, then calls Execute directly.
 * FakeRenderPage logs every request into the script that CurrentScript points at, and the sink
 * logs events as strings. The readers resolve names against DocHost.
 */
#pragma once
// A machine whose product folder is the test's scratch folder, jobs built
// with the job file class, an event sink that records what it is told, and
// a stand-in page renderer whose output and page sizes the test chooses.
#include "common/QLServerLocal.h"
#include "common/UGlobal.h"
#include "engine/conversion/ConvertThread.h"
#include "engine/jobstore/SpoolDefs.h"
#include "engine/jobstore/SpoolFile.h"
#include "platform/com/ComCore.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"
#include "platform/vcl/Classes.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

// One logged render request. pageFileExists is checked at call time, so it reflects whether the
// page file existed while rendering.
struct TRenderCall {
  int32_t page, top, border;
  bool pageFileExists, tocFromSpool;
  std::string folderName, docFolderPath;
  RECT crop;
};

// What the stand-in renderer does for each page.
struct TFakePage {
  // Defaults used for any page the script does not name, since the renderer looks pages up with
  // map::operator[].
  int32_t width = 600, height = 800, result = 0;
  std::string heading;
};

struct TRendererScript {
  std::map<int32_t, TFakePage> pages;
  std::vector<TRenderCall> calls;
};
// Global because the renderer is a plain function pointer. SetUp sets it and TearDown clears it,
// so a render outside a test would dereference null.
inline TRendererScript *CurrentScript = nullptr;

inline void FakeRenderPage(const TPageRequest &Request, TPageResult &Result) {
  // A driver whose page loop does not end would call on for ever.
  if (CurrentScript->calls.size() >= 1000)
    throw std::runtime_error("the page loop does not end");
  // operator[] inserts a default TFakePage for unscripted pages, so every page gets 600 by 800 and
  // result 0.
  TFakePage p = CurrentScript->pages[Request.Page];
  CurrentScript->calls.push_back({Request.Page, Request.Top, Request.Border,
                                  !Request.PageFile.empty() && FileExists(Request.PageFile),
                                  Request.TocFromSpool, Request.FolderName, Request.DocFolderPath,
                                  Request.CropRect});
  // The body and style lines name the printed page, letting tests see which printed pages landed
  // on which web page.
  Request.Body->Add("<p>page " + std::to_string(Request.Page) + "</p>");
  Request.StylesOut->Add(" .ts" + std::to_string(Request.Page) + "p0{}");
  if (!p.heading.empty())
    Result.Heading = p.heading;
  // An empty page file always gives PageFileMissing, whatever result the script sets for that
  // page.
  Result.Code = Request.PageFile.empty() ? PageFileMissing : TResultCode(p.result);
  Result.Extent = POINT{p.width, p.height};
}

inline void FakeCropPass(TSpoolFile &, int32_t, int32_t, RECT &r) {
  // The same rect for every page, so any union of crop rects equals it.
  r = RECT{5, 6, 300, 400};
}

// Records events; may set Cancelled at a chosen check or fail a chosen event.
class TRecordingSink final : public IDispatch {
public:
  std::vector<std::string> events;
  TLocalQLServer *server = nullptr;
  // 0 never cancels, since checks is at least 1 once incremented.
  int cancelAtCheck = 0; // 1-based number of the check that cancels
  DISPID failOn = 0;
  int failOnNth = 1;
  int checks = 0;
  // Per-id count of events, compared with failOnNth.
  std::map<DISPID, int> seen;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_IQLServerEvents) {
      *ppv = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts only track references; nothing is deleted, because the sink is a member of the
  // fixture.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *dp,
                                   VARIANT *result, EXCEPINFO *, UINT *) override {
    EXPECT_EQ(flags, DISPATCH_METHOD);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(dp->cNamedArgs, 0u);
    std::string e = std::to_string(id);
    // DISPPARAMS stores arguments in reverse, so walking from the last index gives them in call
    // order. Any type other than BSTR or I4 is logged as -999999.
    for (UINT i = dp->cArgs; i-- > 0;) {
      const VARIANT &v = dp->rgvarg[i];
      e += v.vt == VT_BSTR ? " '" + ql::AnsiFromBStr(v.bstrVal) + "'"
                           : " " + std::to_string(v.vt == VT_I4 ? v.lVal : -999999);
    }
    events.push_back(e);
    // failOn 0 matches no event under the usual dispatch ids, so by default nothing fails. The
    // error description is set before returning E_FAIL so it reaches the caller.
    if (id == failOn && ++seen[id] == failOnNth) {
      SetErrorDescription("the sink refused");
      return E_FAIL;
    }
    // Setting Cancelled during the check lets the driver see it when the check returns.
    if (id == DISPID_ConversionJobCheckCancelled && ++checks == cancelAtCheck)
      server->Cancelled = 1;
    return S_OK;
  }
  ULONG refs = 1;
};

// A server whose WordHeadingLevel read fails.
class TFailingServer : public TLocalQLServer {
public:
  HRESULT STDMETHODCALLTYPE get_WordHeadingLevel(LONG *) override {
    SetErrorDescription("no level");
    return E_FAIL;
  }
};

struct DriverFixture : ::testing::Test {
  TempMachine machine;
  std::string root = machine.scratch() + "/Product";
  std::string outHost = machine.scratch() + "/Out";
  // Created with one reference. TearDown releases it, and a test that swaps servers must release
  // the old one itself.
  TLocalQLServer *server = new TLocalQLServer;
  TRecordingSink sink;
  TRendererScript script;
  TConversionOptions options{};

  void SetUp() override {
    std::filesystem::create_directories(root + "/Spool");
    std::filesystem::create_directories(root + "/Images");
    std::filesystem::create_directories(outHost);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The root is stored in Windows form with a trailing backslash, so product paths are built by
    // plain concatenation.
    std::string rootValue = ql::ToWindowsPath(root) + "\\";
    RegSetValueExA(key, "Root", 0, REG_SZ, reinterpret_cast<const BYTE *>(rootValue.c_str()),
                   DWORD(rootValue.size() + 1));
    RegCloseKey(key);
    // Each image holds its own file name, so a copied file shows which source it came from.
    for (const char *name : {"Contents.gif", "Home.gif", "SmallLogo.gif", "Start.gif", "End.gif",
                             "Back.gif", "Forward.gif", "Top.gif", "NavBar.gif", "NavBarEnd.gif"})
      std::ofstream(root + "/Images/" + name) << name;
    SetDefaultOptions(options);
    SetShortText(options.OutputFolder, ql::ToWindowsPath(outHost) + "\\");
    SetShortText(options.DocumentName, "Report");
    sink.server = server;
    CurrentScript = &script;
  }
  void TearDown() override {
    CurrentScript = nullptr;
    server->Release();
  }

  // A job of `pages` pages; records are (page, kind, data).
  struct TRecord {
    int32_t page, kind;
    std::vector<BYTE> data;
  };
  // Writes one small page file per page, p1.emf holding "page1" and so on. The records are added
  // after all pages. The options are pointed at the job and their PageCount set to the page count,
  // so a later options.PageCount change overrides it.
  std::string MakeJob(int32_t pages, const std::vector<TRecord> &records = {}) {
    std::string name = GetSpoolFolder() + "job.spl";
    TSpoolFile job;
    job.CreateNew(name);
    job.SetDocument("Report", pages);
    for (int32_t i = 1; i <= pages; ++i) {
      std::string page = GetSpoolFolder() + "p" + std::to_string(i) + ".emf";
      std::ofstream(ql::ToHostPath(page), std::ios::binary) << "page" << i;
      job.AppendPageFile(page);
    }
    for (const TRecord &r : records)
      job.AddRecord(r.page, int32_t(r.data.size()), r.kind, r.data.data());
    job.Save();
    job.Close();
    SetShortText(options.PrintedJobName, name);
    // Stored as int16, so page counts above 32767 would not survive.
    options.PageCount = int16_t(pages);
    return name;
  }
  static TRecord Heading(int32_t page, const std::string &text, int32_t level,
                         int32_t storedPage = 0) {
    THeadingRecord h{};
    SetFieldText(h.Text, sizeof h.Text, text);
    // storedPage 0 means the record names the page it is stored under.
    h.Page = storedPage ? storedPage : page;
    h.Level = level;
    std::vector<BYTE> data(sizeof h);
    std::memcpy(data.data(), &h, sizeof h);
    return {page, rkHeading, data};
  }

  // Rewrites, in the stored job, the Length of the record whose data starts
  // with the length-prefixed text: a record as AddRecord would never store.
  void SetStoredRecordLength(const std::string &job, const std::string &text, int32_t length) {
    const std::string host = ql::ToHostPath(job);
    std::ifstream in(host, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // Finds the record by its text stored as a one-byte length followed by the bytes, e.g.
    // "\x05Short". The search assumes the text leads the record data.
    const size_t at = bytes.find(char(text.size()) + text);
    ASSERT_NE(at, std::string::npos) << text;
    // The record header lies 16 bytes before the data, so a match closer to the file start cannot
    // be a record.
    ASSERT_GE(at, 16u);
    // Length sits 12 bytes into the header. For a match at 100, bytes 96 to 99 are overwritten.
    std::memcpy(&bytes[at - 16 + 12], &length, 4); // TRecordHeader.Length
    std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
  }

  // Execute runs on the calling thread, so the files, calls and events are complete when Run
  // returns. ReadServerSettings must follow CopyOptions, because it overwrites some of the copied
  // fields.
  int16_t Run(bool withSink = true) {
    TConvertThread thread(withSink ? &sink : nullptr, server, &FakeRenderPage, &FakeCropPass);
    thread.CopyOptions(options);
    thread.ReadServerSettings();
    thread.Execute();
    return thread.ResultCode;
  }

  std::string DocHost() const { return outHost + "/Report"; }
  bool Exists(const std::string &name) const {
    return std::filesystem::exists(DocHost() + "/" + name);
  }
  std::string Read(const std::string &name) const {
    std::ifstream in(DocHost() + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Splits on CRLF only, so a bare LF stays inside a line. A trailing CRLF adds no empty last
  // line.
  std::vector<std::string> ReadLines(const std::string &name) const {
    std::string text = Read(name);
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) {
        lines.push_back(text.substr(pos));
        break;
      }
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    return lines;
  }
  // rfind at position 0 acts as a prefix test. The first matching line is returned, or an empty
  // string when none matches, which the tests compare against.
  static std::string LineStarting(const std::vector<std::string> &lines, const std::string &start) {
    for (const std::string &l : lines)
      if (l.rfind(start, 0) == 0)
        return l;
    return {};
  }
};
