// The engine library exports its functions under their plain C names.
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Names of the symbols that nm -D lists as defined in the text section.
std::set<std::string> DefinedFunctions(const std::string &library) {
  // Runs `nm` through the shell and keeps defined symbols. If the pipe cannot be opened, the empty
  // set is returned.
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + library + "' 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return names;
  char line[4096];
  while (std::fgets(line, sizeof(line), pipe)) {
    char address[64], type[8], name[4000];
    // Only lines with all three fields count. Type 'T' is the text section and 'W' is weak. The
    // field widths keep `sscanf` within each buffer.
    if (std::sscanf(line, "%63s %7s %3999s", address, type, name) == 3 &&
        (type[0] == 'T' || type[0] == 'W'))
      names.insert(name);
  }
  pclose(pipe);
  return names;
}

const char *const ExpectedExports[] = {
    "CleanPrintQueue", "GetPrintedJobCount", "ScanForPrintedJobs", "ExtractPrintedJobInfo",
    "EnumPrintedJobs", "GetLastPrintedJob",  "GetPrintedJobs",     "GetErrorString",
    "DeletePrintJob",  "ConvertPrintedJobToHTML", "StartPrint", "StopPrint",
    "PrintFiles",      "PrintFilesCallback",
};

} // namespace

TEST(EngineExports, NmListsEveryExportByItsName) {
  const std::set<std::string> names = DefinedFunctions(QL_ENGINE_LIBRARY);
  // An empty set means `nm` gave nothing, so the test stops here rather than failing every name
  // one by one.
  ASSERT_FALSE(names.empty()) << "nm -D gave nothing for " << QL_ENGINE_LIBRARY;
  for (const char *name : ExpectedExports)
    EXPECT_TRUE(names.count(name)) << name;
}

TEST(EngineExports, GetErrorStringIsCallableThroughItsName) {
  void *library = dlopen(QL_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Fn = void (*)(unsigned char *, std::int16_t);
  auto getErrorString = reinterpret_cast<Fn>(dlsym(library, "GetErrorString"));
  ASSERT_NE(getErrorString, nullptr);
  unsigned char buffer[256] = {};
  // Code 0 and code 102 give these two fixed texts.
  getErrorString(buffer, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer + 1), buffer[0]), "No error occured.");
  getErrorString(buffer, 102);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer + 1), buffer[0]), "Unknown error-code.");
  dlclose(library);
}
