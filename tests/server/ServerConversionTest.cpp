/*
 * Drives the server directly from C++ through TRemoteServer and event handlers. The tests cover
 * converting a job and its events, refused page names and jobs, cancelling from inside a handler,
 * a client killed during a conversion, and a failed print run. Call wraps a method call and turns
 * its result into text, so result codes are compared as strings such as "0" or "301". Jobs scans
 * the spool folder and splits the server's job list into entries, and HtmlFiles counts the web
 * pages written under a folder.
 */
#include "tests/server/ServerClient.h"

#include "platform/fs/HostPath.h"
#include "server/EngineExports.h"

#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Any result that is not a string gives an empty string.
std::string Text(const VARIANT &v) {
  return v.vt == VT_BSTR ? ql::AnsiFromBStr(v.bstrVal) : std::string();
}

// Expects S_OK. A numeric result is changed to a string, so 301 compares as "301". If that change
// fails, Text sees no string and returns an empty string.
std::string Call(const TRemoteServer &server, const std::string &name,
                 std::vector<VARIANT> args = {}) {
  ql::TVariant result;
  EXPECT_EQ(server.Invoke(name, DISPATCH_METHOD, std::move(args), &result), S_OK) << name;
  if (result.vt == VT_BSTR)
    return Text(result);
  ql::TVariant text;
  VariantChangeType(&text, &result, 0, VT_BSTR);
  return Text(text);
}

// The printed jobs, taken from the spool folder into job files.
std::vector<std::string> Jobs(const TRemoteServer &server) {
  // The scan has to come first so that the list reflects the jobs now in the spool folder. Each
  // CRLF ends one entry, and an empty list gives no jobs.
  Call(server, "ScanForPrintedJobs");
  std::string list = Call(server, "GetPrintedJobs");
  std::vector<std::string> jobs;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find("\r\n", at);
    jobs.push_back(list.substr(at, end - at));
    at = end + 2;
  }
  return jobs;
}

// Counts .htm files at any depth, and gives 0 for a folder that does not exist.
size_t HtmlFiles(const std::string &folder) {
  size_t n = 0;
  if (!std::filesystem::exists(folder))
    return 0;
  for (const auto &e : std::filesystem::recursive_directory_iterator(folder))
    n += e.path().extension() == ".htm";
  return n;
}

using ServerConversion = ConversionFixture;

} // namespace

TEST_F(ServerConversion, ConvertsAJobFiringItsEventsAndListsDescribesAndDeletesJobs) {
  TRemoteServer server;
  ASSERT_EQ(server.created(), S_OK);
  std::vector<std::string> events;
  std::vector<std::string> enumerated;
  // rgvarg holds the arguments last first. For the four progress arguments, rgvarg[1] is the page
  // and rgvarg[0] is the page count, which gives "progress 1/3".
  Advise(server, [&](DISPID id, DISPPARAMS *dp) {
    switch (id) {
    case DISPID_ConversionJobProgress:
      EXPECT_EQ(dp->cArgs, 4u);
      events.push_back("progress " + std::to_string(dp->rgvarg[1].lVal) + "/" +
                       std::to_string(dp->rgvarg[0].lVal));
      break;
    case DISPID_EnumPrintedJob:
      enumerated.push_back(Text(dp->rgvarg[0]));
      break;
    case DISPID_ConversionJobComplete:
      events.push_back("complete");
      break;
    default:
      break;
    }
    return S_OK;
  });
  std::vector<std::string> jobs = Jobs(server);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(Call(server, "GetLastPrintedJob"), jobs[0]);
  EXPECT_EQ(server.GetLong("PrintedJobCount"), 1);
  ASSERT_EQ(server.Put("OutputFolder", outputText), S_OK);
  ASSERT_EQ(server.Put("AddFrames", 0), S_OK);

  EXPECT_EQ(Call(server, "ConvertPrintedJobToHTML", {TextArg(jobs[0]), LongArg(0), LongArg(0)}),
            "0");
  EXPECT_EQ(events,
            (std::vector<std::string>{"progress 1/3", "progress 2/3", "progress 3/3", "complete"}));
  EXPECT_EQ(server.GetLong("PageCount"), 3);
  const std::string folder = Call(server, "GetPublishedDocFolder", {TextArg(jobs[0])});
  // rfind with position 0 only matches at the start, so this is a prefix check against the output
  // folder.
  EXPECT_EQ(folder.rfind(outputText, 0), 0u) << folder;
  EXPECT_GE(HtmlFiles(ql::ToHostPath(folder)), 3u);

  // A null result pointer is passed because only the EnumPrintedJob events matter here.
  EXPECT_EQ(server.Invoke("EnumPrintedJobs", DISPATCH_METHOD, {}, nullptr), S_OK);
  EXPECT_EQ(enumerated, jobs);
  Call(server, "DeletePrintedJob", {TextArg(jobs[0])});
  EXPECT_EQ(server.GetLong("PrintedJobCount"), 0);
  EXPECT_EQ(Call(server, "GetLastPrintedJob"), "none");
}

// A web page name that is a path would write outside the output folder:
// the conversion is refused with its result code and writes nothing.
TEST_F(ServerConversion, AWebPageNameThatIsAPathIsRefused) {
  TRemoteServer server;
  ASSERT_EQ(server.created(), S_OK);
  std::vector<std::string> jobs = Jobs(server);
  ASSERT_EQ(jobs.size(), 1u);
  const std::string inner = output + "/in";
  std::filesystem::create_directories(inner);
  ASSERT_EQ(server.Put("OutputFolder", ql::ToWindowsPath(inner) + "\\"), S_OK);
  // A parent path with backslashes, one with slashes, and a drive-relative name must each be
  // refused with 304. The output folder must stay empty, since inner lies inside it.
  for (const char *name : {"..\\..\\escape", "../escape", "C:escape"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(server.Put("HtmlFilename", name), S_OK);
    EXPECT_EQ(Call(server, "ConvertPrintedJobToHTML", {TextArg(jobs[0]), LongArg(0), LongArg(0)}),
              "304");
    EXPECT_EQ(HtmlFiles(output), 0u);
  }
  EXPECT_NE(Call(server, "GetErrorString", {LongArg(304)}).find("not a plain name"),
            std::string::npos);
}

// A file that is no job, and a job whose path the options record cannot
// hold, give the code of a job that cannot be opened and write nothing; a
// conversion that fails leaves no page file in the spool folder.
TEST_F(ServerConversion, NoJobAndAnOverlongJobPathGive301AndFailuresLeaveNoPageFiles) {
  namespace fs = std::filesystem;
  TRemoteServer server;
  ASSERT_EQ(server.created(), S_OK);
  int completes = 0;
  Advise(server, [&](DISPID id, DISPPARAMS *) {
    completes += id == DISPID_ConversionJobComplete;
    return S_OK;
  });
  const std::vector<std::string> jobs = Jobs(server);
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(server.Put("OutputFolder", outputText), S_OK);
  // The hostname file exists but is not a job.
  std::ofstream(product + "/hostname") << "my-host\n";
  std::string deep = product;
  // Grows the path one "/folder" at a time until it reaches at least 260 characters, and the real
  // job file is copied there.
  while (deep.size() < 260)
    deep += "/folder";
  fs::create_directories(deep);
  fs::copy_file(ql::ToHostPath(jobs[0]), deep + "/1.dat");
  for (const std::string &host : {product + "/hostname", deep + "/1.dat"}) {
    SCOPED_TRACE(host);
    const std::string job = ql::ToWindowsPath(host);
    EXPECT_EQ(Call(server, "ConvertPrintedJobToHTML", {TextArg(job), LongArg(0), LongArg(0)}),
              "301");
  }
  // By-reference arguments let the server write back into pages and name; Invoke leaves them
  // uncleared. pages starts at 5, so the expected 0 shows that the server wrote it. The test still
  // owns name's BSTR and frees it.
  LONG pages = 5;
  BSTR name = ql::BStrFromAnsi("");
  VARIANT pagesRef, nameRef;
  VariantInit(&pagesRef);
  VariantInit(&nameRef);
  pagesRef.vt = VT_BYREF | VT_I4;
  pagesRef.plVal = &pages;
  nameRef.vt = VT_BYREF | VT_BSTR;
  nameRef.pbstrVal = &name;
  ql::TVariant error;
  ASSERT_EQ(server.Invoke("ExtractPrintedJobInfo", DISPATCH_METHOD,
                          {pagesRef, nameRef, TextArg(ql::ToWindowsPath(product + "/hostname"))},
                          &error),
            S_OK);
  EXPECT_EQ(error.lVal, 301);
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(ql::AnsiFromBStr(name), "unknown");
  SysFreeString(name);
  EXPECT_EQ(completes, 0);
  EXPECT_TRUE(fs::is_empty(output));

  // No output folder: the conversion fails on its first page.
  ASSERT_EQ(server.Put("OutputFolder", outputText + "missing\\"), S_OK);
  EXPECT_EQ(Call(server, "ConvertPrintedJobToHTML", {TextArg(jobs[0]), LongArg(0), LongArg(0)}),
            "600");
  // Every spool entry must still be a .dat job file, which shows that the failed conversion left
  // no page files behind.
  for (const auto &e : fs::directory_iterator(product + "/Spool"))
    EXPECT_EQ(e.path().extension(), ".dat") << e.path();
}

// The handler reads PrintedJobCount during a status event. At the first cancel check after the
// second progress event, it sets Cancelled. So page 1 is saved, page 2 is never written, and the
// complete event still fires once.
TEST_F(ServerConversion, AHandlerCancelsByANestedCallAndThePagesSavedSoFarStay) {
  TRemoteServer server;
  ASSERT_EQ(server.created(), S_OK);
  int progress = 0, complete = 0;
  LONG countSeen = -1;
  Advise(server, [&](DISPID id, DISPPARAMS *) {
    if (id == DISPID_ConversionJobProgress)
      ++progress;
    if (id == DISPID_ConversionJobComplete)
      ++complete;
    // Calls nest both ways: the client reads and writes the server while
    // the server waits for this event's answer.
    if (id == DISPID_ConversionJobStatus)
      countSeen = server.GetLong("PrintedJobCount");
    if (id == DISPID_ConversionJobCheckCancelled && progress == 2) {
      EXPECT_EQ(server.Put("Cancelled", 1), S_OK);
    }
    return S_OK;
  });
  std::vector<std::string> jobs = Jobs(server);
  ASSERT_EQ(jobs.size(), 1u);
  server.Put("OutputFolder", outputText);
  server.Put("AddFrames", 0);
  server.Put("BuildTableOfContents", 0);
  Call(server, "ConvertPrintedJobToHTML", {TextArg(jobs[0]), LongArg(0), LongArg(0)});
  EXPECT_EQ(progress, 2);
  EXPECT_EQ(complete, 1);
  EXPECT_EQ(countSeen, 1);
  EXPECT_EQ(server.GetLong("Cancelled"), 1); // never reset by the object
  const std::string folder = Call(server, "GetPublishedDocFolder", {TextArg(jobs[0])});
  // Web page 1 was saved; the cancel seen at the start of web page 2 wrote
  // nothing more.
  EXPECT_EQ(HtmlFiles(ql::ToHostPath(folder)), 1u) << folder;
}

TEST_F(ServerConversion, AClientKilledInAConversionIsCleanedUpWhileTheOtherConverts) {
  PrintSample(2);
  std::filesystem::create_directories(output + "/victim");
  std::filesystem::create_directories(output + "/survivor");
  // The child writes one byte into the pipe from inside its first progress event. The parent
  // blocks on reading it, so the survivor starts only once the victim is stopped mid-conversion.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    // The victim: converts the first job and stops in its first event.
    close(ready[0]);
    TRemoteServer victim;
    Advise(victim, [&](DISPID id, DISPPARAMS *) {
      if (id == DISPID_ConversionJobProgress) {
        char c = 'r';
        [[maybe_unused]] ssize_t n = write(ready[1], &c, 1);
        // pause holds the victim inside the handler, and with it the server's conversion, until
        // the parent kills it.
        pause();
      }
      return S_OK;
    });
    std::vector<std::string> jobs = Jobs(victim);
    victim.Put("OutputFolder", outputText + "victim\\");
    if (!jobs.empty())
      Call(victim, "ConvertPrintedJobToHTML", {TextArg(jobs[0]), LongArg(0), LongArg(0)});
    // _exit keeps the child from returning into the test framework, whose TearDown would kill this
    // machine's servers.
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);

  TRemoteServer survivor;
  ASSERT_EQ(survivor.created(), S_OK);
  // Both clients are served by one process.
  EXPECT_EQ(ServerProcesses(machine.path()).size(), 1u);
  int progress = 0;
  Advise(survivor, [&](DISPID id, DISPPARAMS *) {
    // The victim is killed and reaped at the survivor's first page, while the survivor's own
    // conversion continues.
    if (id == DISPID_ConversionJobProgress && ++progress == 1) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    return S_OK;
  });
  std::vector<std::string> jobs = Jobs(survivor);
  ASSERT_EQ(jobs.size(), 2u);
  survivor.Put("OutputFolder", outputText + "survivor\\");
  EXPECT_EQ(Call(survivor, "ConvertPrintedJobToHTML", {TextArg(jobs[1]), LongArg(0), LongArg(0)}),
            "0");
  EXPECT_EQ(progress, survivor.GetLong("PageCount"));
  // The killed client's object went with its connection: after the last
  // release here the server ends.
  survivor.reset();
  EXPECT_TRUE(ServerEnds(machine.path()));
}

TEST_F(ServerConversion, APrintRunFailsWithItsFilesAndAStatusHandlerReadsTheServerMeanwhile) {
  if (!Engine().PrintFiles)
    GTEST_SKIP() << "the engine library has no PrintFiles export (no print run built)";
  TRemoteServer server;
  ASSERT_EQ(server.created(), S_OK);
  int statuses = 0;
  LONG seen = -1;
  Advise(server, [&](DISPID id, DISPPARAMS *) {
    if (id == DISPID_PrintFileStatus) {
      ++statuses;
      seen = server.GetLong("PrintedJobCount");
    }
    return S_OK;
  });
  Call(server, "StartPrint");
  EXCEPINFO excep{};
  // A file that exists but that nothing can print; a missing file would be
  // passed over without failing the run.
  const std::string missing = output + "/notes.unprintable";
  std::ofstream(missing) << "no program prints this";
  // When the call fills EXCEPINFO, Invoke returns DISP_E_EXCEPTION with the run's code in scode
  // and the failing file list as the description. The test owns both BSTRs and frees them.
  EXPECT_EQ(server.Invoke("PrintFiles", DISPATCH_METHOD,
                          {LongArg(0), TextArg(missing + "\r\n"), LongArg(0)}, nullptr, &excep),
            DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, HRESULT(0x80040266));
  EXPECT_EQ(ql::AnsiFromBStr(excep.bstrDescription), missing + "\r\n");
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  Call(server, "StopPrint");
  // Status events may not come at all. When they do, the nested read inside the handler must have
  // been answered.
  if (statuses > 0) {
    EXPECT_GE(seen, 0); // answered while the print run waited for the event
  }
}
