// Feeds arbitrary bytes as a spool file to each of the three readers in a
// scratch spool folder, which is emptied again after every input.
#include "common/UGlobal.h"
#include "engine/jobstore/SpoolReaders.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string spoolHost;
std::string spoolFolder;

void PrepareMachine() {
  const char *machine = std::getenv("QL_MACHINE");
  std::string root;
  if (machine == nullptr || *machine == '\0') {
    char templ[] = "/tmp/fuzz_spoolfile-XXXXXX";
    root = mkdtemp(templ);
    setenv("QL_MACHINE", root.c_str(), 1);
  } else {
    root = machine;
  }
  const std::string product = root + "/product";
  spoolHost = product + "/Spool";
  std::filesystem::create_directories(spoolHost);
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &key, nullptr);
  const std::string value = ql::ToWindowsPath(product) + "\\";
  RegSetValueExA(key, "Root", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                 DWORD(value.size() + 1));
  RegCloseKey(key);
  spoolFolder = GetSpoolFolder();
}

void WriteSpool(const std::uint8_t *data, std::size_t size) {
  std::ofstream out(spoolHost + "/c_1.spl", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
}

void EmptySpoolFolder() {
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(spoolHost, ec))
    std::filesystem::remove_all(entry.path(), ec);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  PrepareMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using Reader = decltype(&ConvertNTSpoolFile);
  for (Reader reader : {Reader(ConvertNTSpoolFile), Reader(Convert2kSpoolFile),
                        Reader(Convert9xSpoolFile)}) {
    WriteSpool(data, size);
    reader(spoolFolder + "c_1.spl", nullptr, nullptr);
    EmptySpoolFolder();
  }
  return 0;
}
