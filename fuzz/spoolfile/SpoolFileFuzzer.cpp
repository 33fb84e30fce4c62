// Feeds arbitrary bytes as a spool file to each of the three readers in a
// scratch spool folder, which is emptied again after every input.
#include "common/UGlobal.h"
#include "engine/jobstore/SpoolReaders.h"
#include "fuzz/support/FuzzProduct.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string spoolHost;
std::string spoolFolder;

void PrepareMachine() {
  spoolHost = fuzz::PrepareProduct("spoolfile") + "/Spool";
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
