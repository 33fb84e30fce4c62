#pragma once
// The product a fuzz target runs against: a product folder with its spool
// folder inside the machine folder the run was given (a new temporary one
// when QL_MACHINE is unset), made the product key's "Root".
#include "common/UGlobal.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// Host path of the product folder; name tells temporary machine folders of
// different targets apart.
inline std::string PrepareProduct(const std::string &name) {
  const char *machine = std::getenv("QL_MACHINE");
  std::string root;
  if (machine == nullptr || *machine == '\0') {
    std::string pattern = "/tmp/fuzz_" + name + "-XXXXXX";
    root = mkdtemp(pattern.data());
    setenv("QL_MACHINE", root.c_str(), 1);
  } else {
    root = machine;
  }
  const std::string product = root + "/product";
  std::filesystem::create_directories(product + "/Spool");
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) == ERROR_SUCCESS) {
    const std::string value = ql::ToWindowsPath(product) + "\\";
    RegSetValueExA(key, "Root", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                   DWORD(value.size() + 1));
    RegCloseKey(key);
  }
  return product;
}

} // namespace fuzz
