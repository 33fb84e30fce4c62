#pragma once
// A fresh machine whose product folder is the test's scratch folder, with
// helpers to write and read files of its spool folder.
#include "common/UGlobal.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"
#include "tests/support/TempMachine.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline void SetProductValue(const std::string &name, const std::string &value,
                            DWORD type = REG_SZ) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE *>(value.c_str()),
                 DWORD(value.size() + 1));
  RegCloseKey(key);
}

inline Bytes ReadHostFile(const std::string &host) {
  std::ifstream in(host, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteHostFile(const std::string &host, const Bytes &bytes) {
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Bytes 0..n-1 of a pattern that differs per seed.
inline Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = static_cast<unsigned char>((i * 31 + seed * 7 + i / 251) & 0xFF);
  return b;
}

struct JobFixture : ::testing::Test {
  TempMachine machine;
  std::string spoolHost = machine.scratch() + "/Spool";
  // The spool folder as the engine names it.
  std::string S;

  void SetUp() override {
    std::filesystem::create_directories(spoolHost);
    SetProductValue("Root", ql::ToWindowsPath(machine.scratch()) + "\\");
    S = GetSpoolFolder();
  }
  // Empties the spool folder between the cases of one test.
  void ResetSpool() {
    std::filesystem::remove_all(spoolHost);
    std::filesystem::create_directories(spoolHost);
  }
  std::string Host(const std::string &name) const { return spoolHost + "/" + name; }
  // Names of the files now in the spool folder, sorted.
  std::vector<std::string> SpoolFiles() const {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(spoolHost))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Those whose names end with the extension, without regard to case.
  std::vector<std::string> SpoolFilesEnding(const std::string &extension) const {
    std::vector<std::string> found;
    for (const std::string &name : SpoolFiles())
      if (name.size() > extension.size() &&
          SameText(name.substr(name.size() - extension.size()), extension))
        found.push_back(name);
    return found;
  }
};

// Little-endian reading of a stored job.
inline std::int32_t I32(const Bytes &b, std::size_t at) {
  std::int32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | b.at(at + i);
  return v;
}
inline void PutI32(Bytes &b, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i)
    b.at(at + i) = static_cast<unsigned char>((std::uint32_t(v) >> (8 * i)) & 0xFF);
}
inline void AppendI32(Bytes &b, std::int32_t v) {
  b.resize(b.size() + 4);
  PutI32(b, b.size() - 4, v);
}
