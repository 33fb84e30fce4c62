// No C++ exception leaves an export of the engine library: called through
// their C names with the product settings broken in every way the settings
// allow, the exports give their neutral results and codes.
#include "common/ConversionOptions.h"
#include "common/QLServerLocal.h"
#include "common/UGlobal.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"
#include "tests/support/TempMachine.h"

#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using JobCallback = std::int16_t (*)(const char *);

// The exports, bound by name from the library as a C program binds them.
struct Engine {
  // The library is loaded in the member initializer. The field order matters here. `library` is
  // declared before every `Bind` initializer, so it is already set when they run. If `dlopen`
  // fails, `library` is null, and each `Bind` then yields a null pointer instead of calling
  // `dlsym` on a null handle.
  void *library = dlopen(QL_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  template <typename Fn> Fn Bind(const char *name) {
    return reinterpret_cast<Fn>(library ? dlsym(library, name) : nullptr);
  }
  void (*CleanPrintQueue)() = Bind<void (*)()>("CleanPrintQueue");
  std::int32_t (*GetPrintedJobCount)() = Bind<std::int32_t (*)()>("GetPrintedJobCount");
  std::int16_t (*ScanForPrintedJobs)() = Bind<std::int16_t (*)()>("ScanForPrintedJobs");
  std::int16_t (*ExtractPrintedJobInfo)(std::int32_t *, unsigned char *, BYTE, const char *) =
      Bind<std::int16_t (*)(std::int32_t *, unsigned char *, BYTE, const char *)>(
          "ExtractPrintedJobInfo");
  std::int16_t (*EnumPrintedJobs)(JobCallback) =
      Bind<std::int16_t (*)(JobCallback)>("EnumPrintedJobs");
  void (*GetLastPrintedJob)(unsigned char *) = Bind<void (*)(unsigned char *)>("GetLastPrintedJob");
  std::int32_t (*GetPrintedJobs)(char *, std::int32_t) =
      Bind<std::int32_t (*)(char *, std::int32_t)>("GetPrintedJobs");
  void (*GetErrorString)(unsigned char *, std::int16_t) =
      Bind<void (*)(unsigned char *, std::int16_t)>("GetErrorString");
  void (*DeletePrintJob)(const char *) = Bind<void (*)(const char *)>("DeletePrintJob");
  std::int16_t (*ConvertPrintedJobToHTML)(TConversionOptions, std::int32_t, std::int32_t,
                                          IDispatch *, IQLServer *) =
      Bind<std::int16_t (*)(TConversionOptions, std::int32_t, std::int32_t, IDispatch *,
                            IQLServer *)>("ConvertPrintedJobToHTML");
  // The library is closed here, so every bound function pointer becomes unusable. The `Engine`
  // must outlive all calls made through it.
  ~Engine() {
    if (library)
      dlclose(library);
  }
};

// Creates the product settings key under `HKEY_LOCAL_MACHINE` if it is not there. With a null name
// it only creates the key, which is how the "a key without Root" case gets an empty key.
// `ASSERT_EQ` in a void helper returns early when creation fails. The result of writing the value
// is not checked.
void SetValue(const char *name, DWORD type, const void *data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (name)
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE *>(data), size);
  RegCloseKey(key);
}
void SetText(const char *name, const std::string &text) {
  // The size counts the terminating NUL, so the stored `REG_SZ` value includes it. For example,
  // "C:\Product" is 10 characters and is written as 11 bytes.
  SetValue(name, REG_SZ, text.c_str(), DWORD(text.size() + 1));
}
void SetNumber(const char *name, DWORD value) {
  SetValue(name, REG_DWORD, &value, sizeof value);
}

// Reads a length-prefixed string: byte 0 holds the length and the text follows, so at most 255
// characters. For example, {5,'x','x','x','x','x'} yields "xxxxx". No terminator is read.
std::string ShortText(const unsigned char *buffer) {
  return std::string(reinterpret_cast<const char *>(buffer + 1), buffer[0]);
}

// The job callback handed to `EnumPrintedJobs`; it returns 0 for every name it gets.
std::int16_t CountJob(const char *) {
  return 0;
}

// One way of breaking the settings. `what` labels each failure message, `apply` writes the broken
// values given the scratch folder, and `rootRaises` picks the code expected from the calls that
// reach the folders.
struct Setting {
  const char *what;
  std::function<void(const std::string &scratch)> apply;
  bool rootRaises; // the settings unit raises when the folders are asked for
};

} // namespace

TEST(EngineExports, NoExceptionLeavesAnExportWhateverTheSettings) {
  // The first case applies nothing, so the exports run with no product key at all.
  const Setting settings[] = {
      {"no product key", [](const std::string &) {}, false},
      {"a key without Root", [](const std::string &) { SetValue(nullptr, 0, nullptr, 0); }, false},
      {"Root without its backslash", [](const std::string &) { SetText("Root", "C:\\Product"); },
       false},
      {"Root a number", [](const std::string &) { SetNumber("Root", 5); }, true},
      {"Root binary",
       [](const std::string &) {
         // A path's bytes stored as binary data rather than as a string.
         const BYTE bytes[] = {'C', ':', '\\', 0};
         SetValue("Root", REG_BINARY, bytes, sizeof bytes);
       },
       true},
      {"Root a number and Name a number",
       [](const std::string &) {
         SetNumber("Root", 5);
         SetNumber("Name", 7);
       },
       true},
      // The key is there: no other folder may stand in for the product's.
      {"a key the user may only read",
       [](const std::string &scratch) {
         // `Root` points at the scratch folder with its trailing backslash. `QL_USER` is set for
         // this case only and is unset again at the end of each loop pass.
         SetText("Root", ql::ToWindowsPath(scratch) + "\\");
         setenv("QL_USER", "alice", 1);
       },
       true},
  };
  Engine engine;
  // Checked once before the loop, because every bound pointer is null when loading failed.
  ASSERT_NE(engine.library, nullptr) << dlerror();
  for (const Setting &s : settings) {
    // Made inside the loop, so each case gets its own machine, which is destroyed when the pass
    // ends.
    TempMachine machine;
    // The automation object takes its defaults from the settings too: it
    // is made before they are broken.
    TLocalQLServer *server = new TLocalQLServer;
    // The output folder is given in Windows form with a trailing backslash, and the next line
    // creates the matching host folder.
    SetShortText(server->Options.OutputFolder, ql::ToWindowsPath(machine.scratch()) + "\\Out\\");
    std::filesystem::create_directories(machine.scratch() + "/Out");
    SetShortText(server->Options.PrintedJobName, "C:\\no\\such\\1.dat");
    SetShortText(server->Options.DocumentName, "Report");
    // The code expected where reaching the folders makes the settings unit raise. For example,
    // "Root a number" expects 600 and "no product key" expects 0.
    const std::int16_t raised = s.rootRaises ? 600 : 0;
    s.apply(machine.scratch());

    EXPECT_NO_THROW(engine.CleanPrintQueue()) << s.what;
    // The outer `EXPECT_NO_THROW` wraps the inner `EXPECT_EQ`, so an exception from the export is
    // reported as a failure instead of ending the test.
    EXPECT_NO_THROW(EXPECT_EQ(engine.GetPrintedJobCount(), 0) << s.what) << s.what;
    EXPECT_NO_THROW(EXPECT_EQ(engine.ScanForPrintedJobs(), 0) << s.what) << s.what;
    // Starts at 9 so that the check for 0 afterwards shows the export wrote it. The name buffer is
    // 256 bytes, with 255 passed as its limit to leave room for the length byte.
    std::int32_t pages = 9;
    unsigned char name[256] = {};
    EXPECT_NO_THROW(
        EXPECT_EQ(engine.ExtractPrintedJobInfo(&pages, name, 255, "C:\\no\\such\\1.dat"), 300)
        << s.what)
        << s.what;
    EXPECT_EQ(pages, 0) << s.what;
    EXPECT_EQ(ShortText(name), "unknown") << s.what;
    EXPECT_NO_THROW(EXPECT_EQ(engine.EnumPrintedJobs(&CountJob), raised) << s.what) << s.what;
    // With a null callback the code is 100 in every case, whatever the settings.
    EXPECT_NO_THROW(EXPECT_EQ(engine.EnumPrintedJobs(nullptr), 100) << s.what) << s.what;
    // Pre-filled with a five-character string, so an empty result proves the export overwrote the
    // buffer.
    unsigned char last[256] = {5, 'x', 'x', 'x', 'x', 'x'};
    EXPECT_NO_THROW(engine.GetLastPrintedJob(last)) << s.what;
    EXPECT_EQ(ShortText(last), "") << s.what;
    // Starts with 'x' so the terminator check below shows the export wrote to the list.
    char list[16] = {'x'};
    EXPECT_NO_THROW(EXPECT_EQ(engine.GetPrintedJobs(nullptr, 0), 1) << s.what) << s.what;
    EXPECT_NO_THROW(EXPECT_EQ(engine.GetPrintedJobs(list, sizeof list), 0) << s.what) << s.what;
    EXPECT_EQ(list[0], '\0') << s.what;
    unsigned char text[256] = {};
    // 600 is the code whose text the next line expects.
    EXPECT_NO_THROW(engine.GetErrorString(text, 600)) << s.what;
    EXPECT_EQ(ShortText(text), "An internal software exception occured.  Unknown cause.") << s.what;
    EXPECT_NO_THROW(engine.DeletePrintJob("C:\\no\\such\\1.dat")) << s.what;
    EXPECT_NO_THROW(
        EXPECT_EQ(engine.ConvertPrintedJobToHTML(server->Options, -1, -1, nullptr, server), raised)
        << s.what)
        << s.what;
    // Without a server the call is expected to give 600 under every setting, unlike the call
    // above, which follows `raised`.
    EXPECT_NO_THROW(
        EXPECT_EQ(engine.ConvertPrintedJobToHTML(server->Options, -1, -1, nullptr, nullptr), 600)
        << s.what)
        << s.what;
    unsetenv("QL_USER");
    // The server made with `new` for this case is given up through `Release`, not deleted.
    server->Release();
  }
}
