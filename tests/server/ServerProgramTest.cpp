/*
 * Tests the server program as clients see it: its registration switches and the type library it
 * writes, the errors for a missing or failing local server, the defaults and storage widths of
 * object properties, and the neutral answers of job members when no job exists. Most tests use the
 * fixture's machine folder, where ServerProcesses and ServerEnds count and await the server
 * processes. They check that every object created from one machine folder lives in a single server
 * process, that the process ends after the last release, and that a stand-alone start stays up
 * instead. Other tests cover unknown switches, another user's socket connection, vtable against
 * by-name calls, and simultaneous creation.
 */
#include "tests/server/ServerClient.h"

#include "common/QLServerProxy.h"

#include "platform/com/Guid.h"
#include "platform/com/Wire.h"
#include "platform/registry/WinRegistry.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// True only if the key opens for reading; the handle it opened is closed again before returning.
bool ClassesKeyExists(const std::string &subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The key that registration creates and unregistration removes; the second test also plants a
// LocalServer32 under it by hand.
const std::string ClassKey = "CLSID\\" + ql::GuidToString(CLASS_QLServer);

} // namespace

// Switches are matched without regard to case and with either a hyphen or a slash in front.
TEST(ServerProgram, RegistersWithALowerCaseHyphenSwitchAndUnregistersWithASlash) {
  TempMachine machine;
  EXPECT_EQ(RunServerProgram({"-regserver"}), 0);
  EXPECT_TRUE(ClassesKeyExists(ClassKey + "\\LocalServer32"));
  EXPECT_TRUE(ClassesKeyExists(std::string(QLServerProgID) + "\\CLSID"));
  EXPECT_TRUE(ClassesKeyExists("Interface\\" + ql::GuidToString(IID_IQLServer)));
  // The program ran only to register, so no server process may remain for the machine folder.
  EXPECT_TRUE(ServerProcesses(machine.path()).empty()); // registered and ended
  // The type library file beside the program, from the member table.
  std::ifstream tlb(std::filesystem::path(QL_SERVER_PROGRAM).parent_path() / "Quenlith.tlb");
  std::string line;
  int members = 0;
  bool server = false, coclass = false;
  // The type library is read as text: member lines start with two spaces and "member ", and the
  // interface and coclass lines are each found once.
  while (std::getline(tlb, line)) {
    members += line.rfind("  member ", 0) == 0;
    server = server || line.rfind("interface IQLServer ", 0) == 0;
    coclass = coclass || line.find("default=IQLServer source=IQLServerEvents") != std::string::npos;
  }
  EXPECT_TRUE(server && coclass);
  EXPECT_EQ(members, 78 + 6);
  CLSID clsid{};
  // ProgIDs are looked up without regard to case, so the lower-case form gives the registered
  // class.
  EXPECT_EQ(CLSIDFromProgID(u"quenlith.qlserver", &clsid), S_OK);
  EXPECT_EQ(clsid, CLASS_QLServer);

  EXPECT_EQ(RunServerProgram({"/UNREGSERVER"}), 0);
  EXPECT_FALSE(ClassesKeyExists(ClassKey));
  EXPECT_FALSE(ClassesKeyExists(QLServerProgID));
  EXPECT_EQ(CLSIDFromProgID(u"Quenlith.QLServer", &clsid), CO_E_CLASSSTRING);
  // The version switch still exits with 0 after unregistering, so it needs no registration.
  EXPECT_EQ(RunServerProgram({"--version"}), 0);
}

TEST(ServerProgram, AnUnregisteredOrBrokenServerGivesAClearError) {
  TempMachine machine;
  ql::ComPtr<IDispatch> object;
  EXPECT_EQ(CoCreateInstance(CLASS_QLServer, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             object.outVoid()),
            REGDB_E_CLASSNOTREG);
  // A local server that ends at once.
  HKEY key = nullptr;
  // A hand-made registration whose command is /bin/false, so activation starts a process that
  // exits at once without offering the class.
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, (ClassKey + "\\LocalServer32").c_str(), &key),
            ERROR_SUCCESS);
  const char command[] = "\"/bin/false\"";
  // sizeof command counts the terminating NUL, which REG_SZ data includes.
  RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE *>(command), sizeof command);
  RegCloseKey(key);
  EXPECT_EQ(CoCreateInstance(CLASS_QLServer, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             object.outVoid()),
            CO_E_SERVER_EXEC_FAILURE);
  ql::ComPtr<IErrorInfo> info;
  // The failed activation leaves error information whose description must say that the server
  // ended.
  ASSERT_EQ(GetErrorInfo(0, info.out()), S_OK);
  ql::TBStr description;
  info->GetDescription(description.out());
  EXPECT_NE(description.ansi().find("ended"), std::string::npos) << description.ansi();
}

using ServerObjects = ServerFixture;

TEST_F(ServerObjects, ANewObjectHasTheDefaults) {
  TRemoteServer server;
  ASSERT_EQ(server.created(), S_OK);
  const std::pair<const char *, LONG> defaults[] = {
      {"AddFrames", 1},           {"AddHomeLink", 0},         {"KernPercentage", 10},
      {"JPEGQuality", 3},         {"ImageType", 2},           {"BuildTableOfContents", 1},
      {"ExtractWordHeadings", 1}, {"UseOfficeAutomation", 1}, {"OfficeVisible", 1},
      {"QuickViewPrinting", 0},   {"Cancelled", 0},           {"PageWidth", 0},
      {"NewWebPageEvery", 1},     {"TurnTextToImages", 0}};
  // Each property is read by name, and a failure names the property.
  for (const auto &[name, value] : defaults)
    EXPECT_EQ(server.GetLong(name), value) << name;
  EXPECT_EQ(server.GetText("HtmlExtension"), ".htm");
  EXPECT_EQ(server.GetText("HtmlFilename"), "index");
  EXPECT_EQ(server.GetText("PrefixCharacters"), "");
  EXPECT_NE(server.GetText("OutputFolder").find("Output\\"), std::string::npos);
}

// The reads match how wide each property is kept: AddFrames keeps its low eight bits (257 reads 1,
// 256 reads 0), KernPercentage its low sixteen as a signed value (70000 minus 65536 reads 4464,
// and -1 stays -1), TurnTextToImages its low bit (2 reads 0, 5 reads 1), and PageWidth and
// WordHeadingLevel all 32 bits.
TEST_F(ServerObjects, PropertiesRoundTripAsTheirStorageKeepsThem) {
  TRemoteServer server;
  ASSERT_EQ(server.created(), S_OK);
  struct Case {
    const char *name;
    LONG written;
    LONG read;
  };
  const Case cases[] = {
      {"AddFrames", 257, 1},      {"AddFrames", 256, 0},       {"KernPercentage", 70000, 4464},
      {"KernPercentage", -1, -1}, {"PageWidth", 70000, 70000}, {"Cancelled", 1, 1},
      {"TurnTextToImages", 1, 1}, {"TurnTextToImages", 2, 0},  {"TurnTextToImages", 1, 1},
      {"TurnTextToImages", 5, 1}, {"WordHeadingLevel", -7, -7}};
  for (const Case &c : cases) {
    ASSERT_EQ(server.Put(c.name, c.written), S_OK) << c.name;
    EXPECT_EQ(server.GetLong(c.name), c.read) << c.name << " := " << c.written;
  }
  const std::string longUrl(300, 'u');
  ASSERT_EQ(server.Put("HomeURL", longUrl), S_OK);
  // HomeURL keeps 255 of the 300 characters, and reading it by a lower-case name shows that
  // property names ignore case.
  EXPECT_EQ(server.GetText("homeurl"), longUrl.substr(0, 255));
  const std::string prefixes(400, '#');
  ASSERT_EQ(server.Put("PrefixCharacters", prefixes), S_OK);
  EXPECT_EQ(server.GetText("PrefixCharacters"), prefixes); // not cut: kept in the object
}

TEST_F(ServerObjects, MembersWithoutJobsGiveTheirNeutralResults) {
  TRemoteServer server;
  ASSERT_EQ(server.created(), S_OK);
  ql::TVariant last;
  ASSERT_EQ(server.Invoke("GetLastPrintedJob", DISPATCH_METHOD, {}, &last), S_OK);
  EXPECT_EQ(ql::AnsiFromBStr(last.bstrVal), "none");
  ql::TVariant folder;
  ASSERT_EQ(server.Invoke("GetPublishedDocFolder", DISPATCH_METHOD, {TextArg("C:\\no\\job.spl")},
                          &folder),
            S_OK);
  EXPECT_EQ(ql::AnsiFromBStr(folder.bstrVal), "/");
  ql::TVariant result;
  ASSERT_EQ(server.Invoke("ConvertPrintedJobToHTML", DISPATCH_METHOD,
                          {TextArg("C:\\no\\job.spl"), LongArg(0), LongArg(0)}, &result),
            S_OK);
  EXPECT_EQ(result.vt, VT_I2);
  // For a missing job the conversion answers a two-byte integer, 300, the same number
  // ExtractPrintedJobInfo returns below and the one GetErrorString must describe.
  EXPECT_EQ(result.iVal, 300);
  ql::TVariant jobs;
  ASSERT_EQ(server.Invoke("GetPrintedJobs", DISPATCH_METHOD, {}, &jobs), S_OK);
  EXPECT_EQ(ql::AnsiFromBStr(jobs.bstrVal), "");
  EXPECT_EQ(server.Invoke("EnumPrintedJobs", DISPATCH_METHOD, {}, nullptr), S_OK);
  EXPECT_EQ(server.GetLong("PrintedJobCount"), 0);
  ql::TVariant text;
  ASSERT_EQ(server.Invoke("GetErrorString", DISPATCH_METHOD, {LongArg(300)}, &text), S_OK);
  EXPECT_FALSE(ql::AnsiFromBStr(text.bstrVal).empty());

  // [in, out] arguments come back through the references.
  LONG pages = 5;
  // The references point at the local pages and name, so the server writes its answers into them;
  // name then holds the server's string, which the SysFreeString below frees.
  BSTR name = ql::BStrFromAnsi("given");
  VARIANT pagesRef, nameRef;
  VariantInit(&pagesRef);
  VariantInit(&nameRef);
  pagesRef.vt = VT_BYREF | VT_I4;
  pagesRef.plVal = &pages;
  nameRef.vt = VT_BYREF | VT_BSTR;
  nameRef.pbstrVal = &name;
  ql::TVariant error;
  ASSERT_EQ(server.Invoke("ExtractPrintedJobInfo", DISPATCH_METHOD,
                          {pagesRef, nameRef, TextArg("C:\\no\\job.spl")}, &error),
            S_OK);
  EXPECT_EQ(error.lVal, 300);
  EXPECT_EQ(ql::AnsiFromBStr(name), "unknown"); // the engine's answer for a missing job
  SysFreeString(name);
}

TEST_F(ServerObjects, BadCallsGetTheirErrorAndTheServerGoesOn) {
  TRemoteServer server;
  ASSERT_EQ(server.created(), S_OK);
  VARIANT none[1];
  // A call with no arguments; the array is only there so the pointer is not null.
  DISPPARAMS empty{none, nullptr, 0, 0};
  // 0x777 is no member's dispatch identifier, so the raw call is refused before any argument is
  // read.
  EXPECT_EQ(
      server.get()->Invoke(0x777, GUID_NULL, 0, DISPATCH_METHOD, &empty, nullptr, nullptr, nullptr),
      DISP_E_MEMBERNOTFOUND);
  // A missing argument and a text where a number is expected each give their own dispatch error.
  EXPECT_EQ(server.Invoke("GetErrorString", DISPATCH_METHOD, {}, nullptr), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(server.Invoke("GetErrorString", DISPATCH_METHOD, {TextArg("many")}, nullptr),
            DISP_E_TYPEMISMATCH);
  // PrintedJobCount may only be read.
  EXPECT_EQ(server.Put("PrintedJobCount", 3), DISP_E_MEMBERNOTFOUND);
  ql::ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(server.get()->QueryInterface(IID_IConnectionPointContainer, container.outVoid()), S_OK);
  ql::ComPtr<IConnectionPoint> point;
  // Asking for IID_IDispatch as the event interface finds no connection point.
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.out()), CONNECT_E_NOCONNECTION);
  // After all the refused calls the object still answers with its default.
  EXPECT_EQ(server.GetLong("AddFrames"), 1);
}

TEST_F(ServerObjects, ObjectsKeepTheirOwnSettingsInOneServerThatEndsAfterTheLastRelease) {
  TRemoteServer first;
  TRemoteServer second;
  ASSERT_EQ(first.created(), S_OK);
  ASSERT_EQ(second.created(), S_OK);
  // Both objects are served by the same process.
  EXPECT_EQ(ServerProcesses(machine.path()).size(), 1u);
  first.Put("AddFrames", 0);
  EXPECT_EQ(second.GetLong("AddFrames"), 1);
  EXPECT_EQ(first.GetLong("AddFrames"), 0);
  first.reset();
  EXPECT_EQ(second.GetLong("AddFrames"), 1);
  second.reset();
  // Releasing the last object ends the process.
  EXPECT_TRUE(ServerEnds(machine.path()));
  // The next creation starts a new server.
  TRemoteServer third;
  // The new server gives a new object its defaults again.
  ASSERT_EQ(third.created(), S_OK);
  EXPECT_EQ(third.GetLong("AddFrames"), 1);
}

namespace {

// Polls for the server's socket file every 10 ms, 500 times, about five seconds in all; false if
// it never appears.
bool WaitForEndpoint() {
  for (int i = 0; i < 500; ++i) {
    if (std::filesystem::exists(ql::ServerEndpoint(CLASS_QLServer)))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

} // namespace

TEST_F(ServerObjects, AUserWhoMayNotWriteTheRegistryStillGetsAStandAloneServerThatStays) {
  // Registering needs write access to HKEY_CLASSES_ROOT: a plain user fails.
  setenv("QL_USER", "alice", 1);
  EXPECT_EQ(RunServerProgram({"/RegServer"}), 1);
  unsetenv("QL_USER");
  // Started with no switch and the plain user in its environment, as a stand-alone server.
  const pid_t server = StartProgram(QL_SERVER_PROGRAM, {}, "QL_USER=alice");
  ASSERT_TRUE(WaitForEndpoint());
  // Clients one after another: each is served by the same process, which
  // stays when the last one is gone.
  for (int i = 0; i < 3; ++i) {
    {
      TRemoteServer client;
      ASSERT_EQ(client.created(), S_OK);
      EXPECT_EQ(client.GetLong("AddFrames"), 1);
      EXPECT_EQ(ServerProcesses(machine.path()), std::vector<int>{server}) << "client " << i;
    }
    // The pause gives a server that would end after its last client time to do so; it must still
    // be the same single process.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ServerProcesses(machine.path()), std::vector<int>{server}) << "after client " << i;
  }
  // The stand-alone server does not end by itself, so the test ends it.
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
}

TEST_F(ServerObjects, AParameterThatIsNoSwitchOfTheServerIsRefusedWithTheUsage) {
  // Each parameter must end the program with exit code 2 within ten seconds, even near matches of
  // real switches.
  for (const char *parameter : {"--bogus", "-Embeddingx", "/Regserver2", "notes.txt"}) {
    const pid_t server = StartProgram(QL_SERVER_PROGRAM, {parameter});
    EXPECT_EQ(WaitProgram(server, 10), 2) << parameter;
  }
  EXPECT_TRUE(ServerProcesses(machine.path()).empty());
}

TEST_F(ServerObjects, AnotherUsersProcessIsTurnedAwayAtTheSocket) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run a process as another user";
  TRemoteServer client;
  ASSERT_EQ(client.created(), S_OK);
  const std::string endpoint = ql::ServerEndpoint(CLASS_QLServer);
  // Open the way to the socket, so that only the server's own check stands.
  std::vector<std::pair<std::string, mode_t>> opened;
  // Walks from the socket's folder upward, stopping at the root or the temporary directory, saving
  // each mode and adding execute for group and others so the other user can reach the socket; the
  // saved modes are restored afterwards.
  for (std::filesystem::path p = std::filesystem::path(endpoint).parent_path();
       p.string().size() > 1 && p != std::filesystem::temp_directory_path(); p = p.parent_path()) {
    struct stat st {};
    stat(p.c_str(), &st);
    opened.emplace_back(p.string(), st.st_mode & 07777);
    chmod(p.c_str(), (st.st_mode & 07777) | 0011);
  }
  chmod(endpoint.c_str(), 0777);
  pid_t child = fork();
  if (child == 0) {
    // Exit codes tell the parent where the child stopped: 3 if it could not change user, 4 if it
    // could not connect, 5 if it got an answer, 0 if the server closed without one.
    if (setgid(65534) != 0 || setuid(65534) != 0)
      _exit(3);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, endpoint.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
      _exit(4);
    // A default message is enough; the server must not answer any call from another user.
    const std::string call = ql::wire::Encode(ql::wire::TMessage{});
    [[maybe_unused]] ssize_t sent = send(fd, call.data(), call.size(), MSG_NOSIGNAL);
    char c;
    _exit(recv(fd, &c, 1, 0) <= 0 ? 0 : 5); // closed without an answer
  }
  int status = 0;
  waitpid(child, &status, 0);
  for (const auto &[path, mode] : opened)
    chmod(path.c_str(), mode);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The first client's connection is unaffected.
  EXPECT_EQ(client.GetLong("AddFrames"), 1);
}

TEST_F(ServerObjects, AVtableClientAndALateBoundClientSeeTheSameMembers) {
  RegisterQLServerProxy();
  ql::ComPtr<IQLServer> server;
  ASSERT_EQ(CoCreateInstance(CLASS_QLServer, nullptr, CLSCTX_LOCAL_SERVER, IID_IQLServer,
                             server.outVoid()),
            S_OK);
  ASSERT_EQ(server->put_PageWidth(1234), S_OK);
  // Slot 75, as the engine reads it, and dispatch identifier 0x2B.
  using TGetLong = HRESULT(STDMETHODCALLTYPE *)(IQLServer *, LONG *);
  // The object's first word points at its vtable; entry 75 is called as a getter and must return
  // the width set through put_PageWidth.
  auto slot75 = reinterpret_cast<TGetLong>((*reinterpret_cast<void ***>(server.get()))[75]);
  LONG width = 0;
  ASSERT_EQ(slot75(server.get(), &width), S_OK);
  EXPECT_EQ(width, 1234);
  ql::ComPtr<IDispatch> late;
  ASSERT_EQ(server->QueryInterface(IID_IDispatch, late.outVoid()), S_OK);
  TRemoteServer byName(late.get());
  EXPECT_EQ(byName.GetLong("PageWidth"), 1234);
  // Written by name and read through the vtable, the value is cut exactly as in the late-bound
  // test: 70000 reads 4464.
  EXPECT_EQ(byName.Put("KernPercentage", 70000), S_OK);
  LONG kern = 0;
  EXPECT_EQ(server->get_KernPercentage(&kern), S_OK);
  EXPECT_EQ(kern, 4464);

  ql::TBStr url(std::string(300, 'u'));
  ASSERT_EQ(server->put_HomeURL(url.get()), S_OK);
  ql::TBStr back;
  ASSERT_EQ(server->get_HomeURL(back.out()), S_OK);
  EXPECT_EQ(back.ansi(), std::string(255, 'u'));
  LONG pages = 9, error = 0;
  ql::TBStr name("given"), job("C:\\no\\job.spl");
  ASSERT_EQ(server->ExtractPrintedJobInfo(&pages, name.out(), job.get(), &error), S_OK);
  EXPECT_EQ(error, 300);
  EXPECT_EQ(name.ansi(), "unknown");
  SHORT result = 0;
  ASSERT_EQ(server->ConvertPrintedJobToHTML(job.get(), 0, 0, &result), S_OK);
  EXPECT_EQ(result, 300);
  ql::TBStr last;
  ASSERT_EQ(server->GetLastPrintedJob(last.out()), S_OK);
  EXPECT_EQ(last.ansi(), "none");
}

TEST_F(ServerObjects, ClientsCreatingAtOnceStartOneServer) {
  constexpr int Clients = 4;
  // Each child writes one byte, y if its object worked and n if not; the parent collects them
  // through this pipe.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < Clients; ++i) {
    pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      TRemoteServer client;
      // Each child writes and reads back its own width, 100 plus its index.
      char c = client.created() == S_OK && client.Put("PageWidth", 100 + i) == S_OK &&
                       client.GetLong("PageWidth") == 100 + i
                   ? 'y'
                   : 'n';
      [[maybe_unused]] ssize_t n = write(ready[1], &c, 1);
      // Holding the object keeps it alive while the parent counts server processes.
      pause(); // holds its object until killed
      _exit(0);
    }
    children.push_back(child);
  }
  // With its own write end closed, the parent's read returns end of file once no child holds the
  // write end, instead of blocking.
  close(ready[1]);
  std::string answers;
  char c;
  while (answers.size() < Clients && read(ready[0], &c, 1) == 1)
    answers += c;
  close(ready[0]);
  EXPECT_EQ(answers, std::string(Clients, 'y'));
  EXPECT_EQ(ServerProcesses(machine.path()).size(), 1u);
  for (pid_t child : children) {
    // Killed children send no release; the server must notice the closed connections itself.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  // Their objects went with their connections.
  EXPECT_TRUE(ServerEnds(machine.path()));
}
