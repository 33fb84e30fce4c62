#pragma once
// The machine folder of an in-process benchmark: a new temporary folder
// holding the machine and a product folder, the product key pointing at
// it, and the virtual printer added with qlprint (`qlprint` is its path).
#include "common/UGlobal.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

struct BenchMachine {
  std::filesystem::path work, product;
  std::string why; // empty when the printer could be added
};

// Made for the whole process: the platform takes QL_MACHINE at first use.
inline BenchMachine MakeBenchMachine(const char *name, const char *qlprint) {
  BenchMachine m;
  std::string pattern = std::string("/tmp/ql-bench-") + name + "-XXXXXX";
  m.work = mkdtemp(pattern.data());
  setenv("QL_MACHINE", (m.work / "machine").c_str(), 1);
  setenv("QL_FONT_CACHE_QUIET", "1", 1);
  m.product = m.work / "product";
  std::filesystem::create_directories(m.product / "Spool");
  std::filesystem::create_directories(m.product / "Images");
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                  &key, nullptr);
  const std::string root = ql::ToWindowsPath(m.product.string()) + "\\";
  RegSetValueExA(key, "Root", 0, REG_SZ, reinterpret_cast<const BYTE *>(root.c_str()),
                 DWORD(root.size() + 1));
  RegCloseKey(key);
  const std::string add = std::string(qlprint) + " --add-printer Quenlith --spool-folder '" +
                          (m.product / "Spool").string() + "' >/dev/null";
  if (std::system(add.c_str()) != 0)
    m.why = "qlprint cannot add the printer";
  return m;
}

} // namespace bench
