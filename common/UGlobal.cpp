/*
 * Finds the product's folders and names through the product key under HKEY_LOCAL_MACHINE.
 * ProductKey opens the key, tells apart why an open failed and reads string values. GetRootFolder
 * turns those failures into exceptions or a fallback folder, and the folder getters append fixed
 * subfolder names to its result. Named settings go through ReadProductSetting, which never raises,
 * and SettingOr substitutes a built-in default. ProductProblem and ProductKeyProblem only report
 * as text what stops the key from being used.
 */
#include "common/UGlobal.h"
#include "platform/base/WinMessageText.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/WinRegistry.h"
#include "platform/vcl/SysUtils.h"
#include <vector>

namespace {

std::string RunningProgramFolder() {
  char path[MAX_PATH + 1] = {};
  // A null module names the running program; n is the count of characters copied, so a failure (0)
  // gives an empty path.
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return ExtractFilePath(std::string(path, n));
}

std::string SettingOr(const char *name, const std::string &fallback) {
  std::string value = ReadProductSetting(name);
  // A value stored as an empty string also gives the fallback.
  return value.empty() ? fallback : value;
}

// The product key, opened with full access and never created; closed when
// the object goes.
class ProductKey {
public:
  explicit ProductKey(const char *path) {
    // Full access means a caller that may only read the key gets ERROR_ACCESS_DENIED and counts as
    // Refused. The error is kept for Unreadable and Refused, and key_ is reset so IsOpen and the
    // destructor see no handle.
    error_ = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key_);
    if (error_ != ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~ProductKey() {
    if (key_ != nullptr)
      RegCloseKey(key_);
  }
  // A copy would close the same handle twice.
  ProductKey(const ProductKey &) = delete;
  ProductKey &operator=(const ProductKey &) = delete;
  bool IsOpen() const { return key_ != nullptr; }
  // The registry itself could not be read: the key may well exist, so
  // nothing may be taken as missing.
  bool Unreadable() const { return error_ == ERROR_BADDB || error_ == ERROR_CANTREAD; }
  // The key is there, but the caller may not use it.
  bool Refused() const { return error_ == ERROR_ACCESS_DENIED; }

  // A missing value reads as empty with type REG_NONE.
  std::string Read(const std::string &name, DWORD &type) const {
    type = REG_NONE;
    DWORD size = 0;
    // The first query asks only for the type and the size in bytes.
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      type = REG_NONE;
      return {};
    }
    // One extra zero byte ends the text even when the stored data has no terminator; the cut at
    // the first NUL drops the terminator that string data usually counts in size.
    std::vector<BYTE> data(size + 1, 0);
    // If the second query fails, type keeps what the first query reported although the text is
    // empty.
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
      return {};
    std::string text(reinterpret_cast<const char *>(data.data()), size);
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos)
      text.erase(zero);
    return text;
  }

private:
  HKEY key_ = nullptr;
  LONG error_ = ERROR_SUCCESS;
};

std::string RefusedKeyText() {
  return std::string("Access is denied to HKEY_LOCAL_MACHINE\\") + RootFolderKey +
         ", so the product folder is not known (Permissions opens the product to every user)";
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ;
}

} // namespace

std::string GetRootFolder() {
  ProductKey key(RootFolderKey);
  // The checks run in order: an unreadable store and a refused key raise before the fallback, so
  // only other open failures, such as a missing key, give the program folder.
  if (key.Unreadable()) {
    const std::string fault = ql::reg::StoreFault();
    throw ERegistryException("The registry store does not read" +
                             (fault.empty() ? std::string() : " (" + fault + ")") +
                             ", so the product folder is not known");
  }
  // Another folder would be the wrong product, found with no word said.
  if (key.Refused())
    throw ERegistryException(RefusedKeyText());
  if (!key.IsOpen())
    return RunningProgramFolder();
  DWORD type = REG_NONE;
  std::string root = key.Read("Root", type);
  // A key without Root gives an empty folder, not the program folder.
  if (type == REG_NONE)
    return {};
  // As the registry object does for a value of another type.
  if (!IsStringType(type))
    throw ERegistryException("Invalid data type for 'Root'");
  return root;
}

std::string ProductProblem(bool create) {
  if (std::string problem = ql::reg::MachineProblem(create); !problem.empty())
    return problem;
  // The key is opened a second time only to learn whether access is refused; nothing is read.
  return ProductKey(RootFolderKey).Refused() ? RefusedKeyText() : std::string();
}

std::string ProductKeyProblem() {
  const std::string name = std::string("the product key HKLM\\") + RootFolderKey;
  HKEY key = nullptr;
  // KEY_READ is enough here, so this report can succeed where ProductKey is refused.
  const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, RootFolderKey, 0, KEY_READ, &key);
  if (opened == ERROR_FILE_NOT_FOUND)
    return name + " does not exist";
  if (opened != ERROR_SUCCESS)
    return name + " cannot be read: " + ql::ErrorWithText(DWORD(opened));
  // With null buffers the query only tells whether Root exists; the key is closed before the
  // result is judged, so every return leaves it closed.
  const LONG queried = RegQueryValueExA(key, "Root", nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (queried == ERROR_FILE_NOT_FOUND)
    return name + " has no Root value";
  if (queried != ERROR_SUCCESS)
    return name + " cannot be read: " + ql::ErrorWithText(DWORD(queried));
  return {};
}

std::string GetImagesFolder() {
  // Root is used as stored: "C:\Q\" gives "C:\Q\Images\", and an empty Root gives the relative
  // "Images\".
  return GetRootFolder() + "Images\\";
}

std::string GetSpoolFolder() {
  return GetRootFolder() + "Spool\\";
}

std::string GetPrinterName() {
  return SettingOr("Name", DefaultProductName);
}

std::string GetAppName() {
  return SettingOr("App", DefaultProductName);
}

std::string GetWebSite() {
  return SettingOr("WebSite", DefaultWebSite);
}

std::string ReadProductSetting(const std::string &name) {
  try {
    // This also opens with full access, so a caller refused the key reads empty and SettingOr
    // falls back to the default.
    ProductKey key(ProductSettingsKey);
    if (!key.IsOpen())
      return {};
    DWORD type = REG_NONE;
    std::string value = key.Read(name, type);
    return IsStringType(type) ? value : std::string();
  } catch (...) {
    return {};
  }
}
