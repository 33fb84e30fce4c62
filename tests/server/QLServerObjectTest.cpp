// The automation object on a scripted engine, in this process.
#include "platform/com/ComCore.h"
#include "platform/vcl/SysUtils.h"
#include "server/EngineExports.h"
#include "server/UQLServer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What the scripted engine was asked and answers.
struct TScript {
  // Counts every request for the job list, sizing and copying alike, and picks which entry of
  // lists the next request sees.
  int listCalls = 0;
  std::vector<std::string> lists; // the list at each call; the last one stays
  std::int32_t queueTimeOut = 0, timeOut = 0;
  int conversions = 0;
  std::string printed;
  BYTE wait = 0;
};
// Points at the fixture's data during a test and is null between tests; the fakes reach their
// state only through it.
TScript *script = nullptr;

// Follows a size-then-copy contract: with no buffer, or one shorter than the list plus its
// terminator, it returns the bytes needed and empties a short buffer; otherwise it copies the list
// and returns the number of newlines, one per job.
std::int32_t WINAPI FakeGetPrintedJobs(char *buffer, std::int32_t size) {
  const std::string &list =
      script->lists[std::min<size_t>(size_t(script->listCalls), script->lists.size() - 1)];
  ++script->listCalls;
  const auto needed = std::int32_t(list.size() + 1);
  if (!buffer)
    return needed;
  if (size < needed) {
    buffer[0] = 0;
    return needed;
  }
  std::copy(list.begin(), list.end(), buffer);
  buffer[list.size()] = 0;
  return std::int32_t(std::count(list.begin(), list.end(), '\n'));
}

std::int16_t WINAPI FakeInfo(std::int32_t *pages, unsigned char *name, BYTE, const char *) {
  *pages = 70000; // the record keeps the low 16 bits
  // The name is a length-prefixed short string: a count byte of 3, then the three characters, with
  // no terminator.
  name[0] = 3;
  std::copy_n("Doc", 3, name + 1);
  return 0;
}

std::int16_t FakeConvert(TConversionOptions options, std::int32_t q, std::int32_t t, IDispatch *,
                         IQLServer *server) {
  EXPECT_NE(server, nullptr);
  // 70000 does not fit 16 bits: 70000 - 65536 leaves 4464 as the page count.
  EXPECT_EQ(options.PageCount, std::int16_t(70000 & 0xFFFF));
  EXPECT_EQ(ShortTextToString(options.DocumentName), "Doc");
  script->queueTimeOut = q;
  script->timeOut = t;
  ++script->conversions;
  return 7;
}

std::int16_t WINAPI FakePrintFiles(std::int32_t, const char *files, BYTE, BYTE, BYTE, BYTE,
                                   BYTE wait, IDispatch *) {
  script->printed = files;
  script->wait = wait;
  // Fails after recording the call, with code 102 in the low bits of the HRESULT and the file list
  // as the message.
  throw EOleSysError("C:\\missing.doc\r\n", HRESULT(0x80040000 | 102));
}

// A sink that records the jobs it is told of.
class TJobSink final : public IDispatch {
public:
  std::vector<std::string> jobs;
  // Answers every interface id with itself, and its counts are fixed, so COM never frees the sink
  // and it lives on the test's stack.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    *ppv = static_cast<IDispatch *>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *dp, VARIANT *,
                                   EXCEPINFO *, UINT *) override {
    // Each call reports one job, whose path is the first argument.
    EXPECT_EQ(id, DISPID_EnumPrintedJob);
    jobs.push_back(ql::AnsiFromBStr(dp->rgvarg[0].bstrVal));
    return S_OK;
  }
};

struct QLServerObject : ::testing::Test {
  void SetUp() override {
    // Saves the whole export table and swaps in the four fakes before the object is made.
    saved = Engine();
    script = &data;
    Engine().GetPrintedJobs = &FakeGetPrintedJobs;
    Engine().ExtractPrintedJobInfo = &FakeInfo;
    Engine().ConvertPrintedJobToHTML = &FakeConvert;
    Engine().PrintFiles = &FakePrintFiles;
    object = ql::ComPtr<TQLServer>::Attach(new TQLServer);
  }
  void TearDown() override {
    // Releases the object before the table is restored and script is cleared, so the object is
    // gone while the fakes are still in place.
    object.reset();
    Engine() = saved;
    script = nullptr;
  }
  void Connect(IDispatch *sink) {
    ql::ComPtr<IConnectionPoint> point;
    ASSERT_EQ(object->FindConnectionPoint(DIID_IQLServerEvents, point.out()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
    TJobSink second;
    DWORD other = 0;
    // Only one sink may be advised at a time; a second one is refused.
    EXPECT_EQ(point->Advise(&second, &other), CONNECT_E_CANNOTCONNECT);
  }
  TEngineExports saved;
  TScript data;
  ql::ComPtr<TQLServer> object;
};

} // namespace

TEST_F(QLServerObject, AJobListThatGrowsBetweenSizingAndCopyingIsSizedAgain) {
  TJobSink sink;
  Connect(&sink);
  // Sized for one job, copied when there are two: the second sizing fits.
  data.lists = {"C:\\a.spl\r\n", "C:\\a.spl\r\nC:\\bb.spl\r\n"};
  ql::TBStr list;
  ASSERT_EQ(object->GetPrintedJobs(list.out()), S_OK);
  EXPECT_EQ(list.ansi(), "C:\\a.spl\r\nC:\\bb.spl\r\n");
  // Restarts the list sequence so that enumeration also sees the growth.
  data.listCalls = 0;
  ASSERT_EQ(object->EnumPrintedJobs(), S_OK);
  EXPECT_EQ(sink.jobs, (std::vector<std::string>{"C:\\a.spl", "C:\\bb.spl"}));
  object.reset(); // it holds the sink
}

TEST_F(QLServerObject, EnumPrintedJobsWithoutASinkDoesNotAskTheEngine) {
  data.lists = {"C:\\a.spl\r\n"};
  ASSERT_EQ(object->EnumPrintedJobs(), S_OK);
  EXPECT_EQ(data.listCalls, 0);
}

TEST_F(QLServerObject, ConversionTimeOutsOfZeroReachTheEngineAsMinusOne) {
  const std::string job = ::testing::TempDir() + "qlserver-job.spl";
  FILE *f = std::fopen(job.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fclose(f);
  ql::TBStr name(job);
  SHORT result = 0;
  ASSERT_EQ(object->ConvertPrintedJobToHTML(name.get(), 0, 0, &result), S_OK);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(data.queueTimeOut, -1);
  EXPECT_EQ(data.timeOut, -1);
  ASSERT_EQ(object->ConvertPrintedJobToHTML(name.get(), 5, 9, &result), S_OK);
  EXPECT_EQ(data.queueTimeOut, 5);
  EXPECT_EQ(data.timeOut, 9);
  LONG pages = 0;
  ASSERT_EQ(object->get_PageCount(&pages), S_OK);
  // The page count comes from the last conversion: 4464, as the fake reported.
  EXPECT_EQ(pages, std::int16_t(70000 & 0xFFFF));
  std::remove(job.c_str());
  // A missing job never reaches the engine.
  ASSERT_EQ(object->ConvertPrintedJobToHTML(name.get(), 0, 0, &result), S_OK);
  // 300 is what the object answers for a job file that no longer exists, and the conversion count
  // stays at 2.
  EXPECT_EQ(result, 300);
  EXPECT_EQ(data.conversions, 2);
}

TEST_F(QLServerObject, AFailedPrintRunFailsWithTheEngineCodePlus512AndItsMessage) {
  ql::TBStr files("C:\\missing.doc\r\n");
  // The engine code 102 plus 512 is 614, which is 0x266, placed in the 0x80040000 range.
  EXPECT_EQ(object->PrintFiles(0, files.get(), 0x101), HRESULT(0x80040266));
  EXPECT_EQ(data.printed, "C:\\missing.doc\r\n");
  EXPECT_EQ(data.wait, 1); // the low 8 bits of Wait
  ql::ComPtr<IErrorInfo> info;
  // The thrown message becomes the description of the thread's error info.
  ASSERT_EQ(GetErrorInfo(0, info.out()), S_OK);
  ql::TBStr description;
  info->GetDescription(description.out());
  EXPECT_EQ(description.ansi(), "C:\\missing.doc\r\n");
  // Only the low 16 bits of the code are kept: 0x12345 becomes 0x2345.
  EXPECT_EQ(MakeItfResult(0x12345), HRESULT(0x80042345));
}
