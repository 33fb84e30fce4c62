// Text seeds: font mapping files, and the registry store and an INI file as
// the platform writes them.
#include "fuzz/seeds/SeedWriter.h"

#include "platform/fs/HostPath.h"
#include "platform/fs/WinProfile.h"
#include "platform/registry/WinRegistry.h"

#include <cstdlib>
#include <stdexcept>

namespace seeds {
namespace {

namespace fs = std::filesystem;

// Each char becomes one byte with no terminator added, so a seed file ends right after its last
// line break.
Bytes TextBytes(const std::string &text) {
  return Bytes(text.begin(), text.end());
}

// The first seed has CRLF endings and mixes quoted and unquoted names, an entry whose right side
// is empty and one whose left side is empty; the second has LF endings and one mapping after its
// title line.
void WriteFontsMapSeeds(const fs::path &folder) {
  WriteSeed(folder, "fonts.map",
            TextBytes("Quenlith font mapping\r\n"
                      "sans-serif=Arial,Helvetica\r\n"
                      "serif=\"Times New Roman\",Times\r\n"
                      "monospace=\"Courier New\",Courier\r\n"
                      "\"Book Antiqua\"=Georgia,serif\r\n"
                      "Wingdings=\r\n"
                      "=nothing\r\n"));
  WriteSeed(folder, "short.map", TextBytes("title\nArial=Verdana\n"));
}

// Any failure of RegSetValueExA becomes an exception, so the run stops rather than copying a store
// that lacks a value.
void SetValue(HKEY key, const char *name, DWORD type, const void *data, DWORD size) {
  if (RegSetValueExA(key, name, 0, type, static_cast<const BYTE *>(data), size) != ERROR_SUCCESS)
    throw std::runtime_error("cannot set a registry value");
}

// Keys and values of every type through the registry calls; the store file
// of the machine folder is the seed.
void WriteRegistrySeeds(const fs::path &folder) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Seed Maker\\Product", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create a registry key");
  const std::string root = "Z:\\opt\\product\\";
  // The size counts the terminating NUL: "Z:\opt\product\" is 15 characters, so 16 bytes are
  // stored.
  SetValue(key, "Root", REG_SZ, root.c_str(), DWORD(root.size() + 1));
  const DWORD number = 0x12345678;
  SetValue(key, "Count", REG_DWORD, &number, sizeof number);
  // Zero, high bytes, a newline, a quote and a backslash are all bytes a text store must write in
  // some escaped form.
  const BYTE blob[] = {0, 1, 2, 0xFE, 0xFF, '\n', '"', '\\'};
  SetValue(key, "Blob", REG_BINARY, blob, sizeof blob);
  // sizeof counts the literal's own terminator too: 3 + 1 + 12 + 1 + 1 characters plus it make 19
  // bytes, so the list ends in three NULs.
  const char multi[] = "one\0two \"quoted\"\0\0";
  SetValue(key, "List", REG_MULTI_SZ, multi, sizeof multi);
  const std::string expand = "%SystemRoot%\\system32";
  SetValue(key, "Path", REG_EXPAND_SZ, expand.c_str(), DWORD(expand.size() + 1));
  // A null name sets the key's default value; 8 is "default" plus its NUL.
  SetValue(key, nullptr, REG_SZ, "default", 8);
  RegCloseKey(key);
  // The user key is only created and closed, and a failure to create it is ignored, unlike the
  // machine key.
  HKEY user = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Seed Maker", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &user, nullptr) == ERROR_SUCCESS)
    RegCloseKey(user);
  // The copied seed is the registry.txt store in the folder named by QL_MACHINE, read after every
  // value above is set and the key closed.
  const fs::path machine = std::getenv("QL_MACHINE");
  WriteSeed(folder, "registry.txt", ReadBytes(machine / "registry.txt"));

  const fs::path ini = machine / "seed.ini";
  // The profile calls take a Windows path, so the host path is converted first; the writes cover a
  // plain value, an empty value and a "rename" section with a "NUL" key.
  const std::string iniPath = ql::ToWindowsPath(ini.string());
  WritePrivateProfileStringA("Settings", "Name", "Quenlith", iniPath.c_str());
  WritePrivateProfileStringA("Settings", "Empty", "", iniPath.c_str());
  WritePrivateProfileStringA("rename", "NUL", "C:\\old.dll", iniPath.c_str());
  WriteSeed(folder, "seed.ini", ReadBytes(ini));
}

} // namespace

// Each group of seeds goes to its own subfolder of root.
void WriteTextSeeds(const fs::path &root) {
  WriteFontsMapSeeds(root / "fontsmap");
  WriteRegistrySeeds(root / "registry");
}

} // namespace seeds
