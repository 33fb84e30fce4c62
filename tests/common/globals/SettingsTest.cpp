#include "common/UGlobal.h"
#include "platform/registry/WinRegistry.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/TempMachine.h"
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Writes a value of the product key, making the key when needed.
void SetValue(const std::string &name, DWORD type, const void *data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2", 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE *>(data), size),
            ERROR_SUCCESS);
  RegCloseKey(key);
}
void SetString(const std::string &name, const std::string &value, DWORD type = REG_SZ) {
  SetValue(name, type, value.c_str(), DWORD(value.size() + 1));
}
void SetNumber(const std::string &name, DWORD value) {
  SetValue(name, REG_DWORD, &value, sizeof(value));
}
void MakeEmptyKey() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Orvane Software\\Brontal2", 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

std::string ProgramFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return ExtractFilePath(std::string(path, n));
}

// Runs the test body as another account.
struct AsUser {
  explicit AsUser(const char *user) { setenv("QL_USER", user, 1); }
  ~AsUser() { unsetenv("QL_USER"); }
};

} // namespace

TEST(Settings, WithoutProductKeyEverythingHasItsDefault) {
  TempMachine machine;
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_EQ(GetRootFolder(), folder);
  EXPECT_EQ(GetSpoolFolder(), folder + "Spool\\");
  EXPECT_EQ(GetImagesFolder(), folder + "Images\\");
  EXPECT_EQ(GetPrinterName(), "Quenlith");
  EXPECT_EQ(GetAppName(), "Quenlith");
  EXPECT_EQ(GetWebSite(), DefaultWebSite);
  EXPECT_EQ(ReadProductSetting("Name"), "");
}

TEST(Settings, RootIsUsedExactlyAsStored) {
  TempMachine machine;
  SetString("Root", "C:\\Product");
  EXPECT_EQ(GetSpoolFolder(), "C:\\ProductSpool\\"); // nothing adds the separator
  EXPECT_EQ(GetImagesFolder(), "C:\\ProductImages\\");
  SetString("Root", "Z:\\opt\\quenlith\\", REG_EXPAND_SZ);
  EXPECT_EQ(GetSpoolFolder(), "Z:\\opt\\quenlith\\Spool\\");
}

TEST(Settings, KeyWithoutRootGivesARelativeSpoolFolder) {
  TempMachine machine;
  MakeEmptyKey();
  EXPECT_EQ(GetRootFolder(), "");
  EXPECT_EQ(GetSpoolFolder(), "Spool\\");
  EXPECT_EQ(GetPrinterName(), "Quenlith");
}

TEST(Settings, RootOfAnotherTypeRaises) {
  TempMachine machine;
  SetNumber("Root", 5);
  EXPECT_THROW(GetRootFolder(), ERegistryException);
  EXPECT_THROW(GetSpoolFolder(), ERegistryException);
}

// A store that does not read says nothing about the key: the product folder
// is not taken to be the program's own.
TEST(Settings, ADamagedRegistryStoreRaisesInsteadOfFallingBack) {
  TempMachine machine;
  SetString("Root", "C:\\Product\\");
  std::ofstream(machine.file("registry.txt"), std::ios::app) << "garbage\n";
  try {
    GetRootFolder();
    ADD_FAILURE() << "no error";
  } catch (const ERegistryException &e) {
    EXPECT_NE(e.Message().find(machine.file("registry.txt") + ": line "), std::string::npos)
        << e.Message();
  }
  EXPECT_THROW(GetSpoolFolder(), ERegistryException);
}

TEST(Settings, ProductValuesAndTheirDefaults) {
  TempMachine machine;
  SetString("Name", "");
  SetNumber("App", 7);
  SetString("WebSite", "%HOME%\\site", REG_EXPAND_SZ);
  EXPECT_EQ(GetPrinterName(), "Quenlith"); // empty string
  EXPECT_EQ(GetAppName(), "Quenlith");     // a number
  EXPECT_EQ(GetWebSite(), "%HOME%\\site"); // expandable, not expanded
  SetString("Name", "Web Printer");
  SetString("App", "Converter");
  EXPECT_EQ(GetPrinterName(), "Web Printer");
  EXPECT_EQ(GetAppName(), "Converter");
  const BYTE binary[] = {'a', 'b', 0};
  SetValue("Name", REG_BINARY, binary, sizeof(binary));
  EXPECT_EQ(ReadProductSetting("Name"), "");
  EXPECT_EQ(ReadProductSetting("Missing"), "");
}

// A key that is there but that the user may not open says nothing about
// where the product is: the program's own folder would be the wrong one.
TEST(Settings, UserWhoMayOnlyReadTheKeyIsToldInsteadOfGettingAnotherFolder) {
  TempMachine machine;
  SetString("Root", "C:\\Product\\");
  SetString("Name", "Web Printer");
  AsUser alice("alice");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, RootFolderKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  try {
    GetRootFolder();
    ADD_FAILURE() << "no error";
  } catch (const ERegistryException &e) {
    EXPECT_NE(
        e.Message().find(std::string("Access is denied to HKEY_LOCAL_MACHINE\\") + RootFolderKey),
        std::string::npos)
        << e.Message();
  }
  EXPECT_THROW(GetSpoolFolder(), ERegistryException);
  EXPECT_NE(ProductProblem(false).find("Access is denied"), std::string::npos);
  EXPECT_EQ(GetPrinterName(), "Quenlith");
  EXPECT_EQ(ReadProductSetting("Root"), "");
  // Once everyone has full control of the key, as the rights tool leaves it,
  // the same user reads its values.
  unsetenv("QL_USER");
  ASSERT_EQ(ql::SetKeyAccessList(HKEY_LOCAL_MACHINE, RootFolderKey,
                                 {{"Everyone", GENERIC_ALL, false, 3}}),
            ERROR_SUCCESS);
  setenv("QL_USER", "alice", 1);
  EXPECT_EQ(GetRootFolder(), "C:\\Product\\");
  EXPECT_EQ(GetPrinterName(), "Web Printer");
  EXPECT_EQ(ProductProblem(false), "");
}
