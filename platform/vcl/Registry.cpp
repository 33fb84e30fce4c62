/*
 * Implements TRegistry over the Win32 registry calls. One key at a time is held in currentKey_,
 * with its path in currentPath_. Names starting with a backslash resolve against RootKey, and
 * others against the current key. OpenKey and OpenKeyReadOnly replace the current key through
 * ChangeKey, which closes the previous one, and all value calls act on the current key. Typed
 * reads go through GetDataInfo and GetData and raise ERegistryException on a failed read or a type
 * mismatch; writes go through PutData.
 */
#include "platform/vcl/Registry.h"

#include "platform/vcl/Classes.h"

#include <vector>

namespace {

// Stored types other than these four map to rdUnknown.
TRegDataType DataTypeOf(DWORD type) {
  switch (type) {
  case REG_SZ:
    return rdString;
  case REG_EXPAND_SZ:
    return rdExpandString;
  case REG_DWORD:
    return rdInteger;
  case REG_BINARY:
    return rdBinary;
  default:
    return rdUnknown;
  }
}

[[noreturn]] void ReadError(const std::string &name) {
  throw ERegistryException("Invalid data type for '" + name + "'");
}

bool IsRelative(const std::string &key) {
  // An empty name counts as relative, so it refers to the current key itself, or to RootKey when
  // none is open.
  return key.empty() || key[0] != '\\';
}

std::string WithoutLeadingBackslash(const std::string &key) {
  return IsRelative(key) ? key : key.substr(1);
}

} // namespace

TRegistry::TRegistry() : rootKey_(HKEY_CURRENT_USER) {}

TRegistry::TRegistry(REGSAM access) : rootKey_(HKEY_CURRENT_USER), access_(access) {}

TRegistry::~TRegistry() {
  CloseKey();
}

void TRegistry::SetRootKey(HKEY root) {
  // Setting the same root keeps the current key open; any other root closes it, since its path
  // belongs to the old root.
  if (root == rootKey_)
    return;
  CloseKey();
  rootKey_ = root;
}

HKEY TRegistry::BaseKey(bool relative) const {
  // Absolute names, and any name while no key is open, resolve against RootKey.
  return currentKey_ && relative ? currentKey_ : rootKey_;
}

void TRegistry::ChangeKey(HKEY key, const std::string &path) {
  CloseKey();
  currentKey_ = key;
  currentPath_ = path;
}

bool TRegistry::OpenKey(const std::string &key, bool canCreate) {
  bool relative = IsRelative(key);
  std::string name = WithoutLeadingBackslash(key);
  HKEY opened = nullptr;
  LONG result;
  // An empty name is never created; it opens a new handle on the base key itself. So OpenKey("",
  // true) reopens the current key.
  if (!canCreate || name.empty()) {
    result = RegOpenKeyExA(BaseKey(relative), name.c_str(), 0, access_, &opened);
  } else {
    DWORD disposition = 0;
    result = RegCreateKeyExA(BaseKey(relative), name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             access_, nullptr, &opened, &disposition);
  }
  if (result != ERROR_SUCCESS)
    return false;
  // Path tracking: opening "B" while at "A" gives "A\B", and an empty name keeps "A". An absolute
  // name, no open key, or an empty current path gives just the name.
  std::string path = relative && currentKey_ && !currentPath_.empty()
                         ? currentPath_ + (name.empty() ? "" : "\\" + name)
                         : name;
  // The new key is opened before ChangeKey closes the old one, because a relative name is opened
  // against the old handle. A failed open returns earlier and leaves the previous key as it was.
  ChangeKey(opened, path);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string &key) {
  REGSAM saved = access_;
  bool ok = false;
  // Access masks are tried from widest to narrowest. The first one that opens the key stays in
  // access_, so later opens by this object use it too.
  for (REGSAM attempt :
       {REGSAM(KEY_READ), REGSAM(STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS),
        REGSAM(KEY_QUERY_VALUE)}) {
    access_ = attempt;
    if ((ok = OpenKey(key, false)))
      break;
  }
  if (!ok)
    access_ = saved;
  return ok; // the key stays open with the rights it got
}

bool TRegistry::CreateKey(const std::string &key) {
  bool relative = IsRelative(key);
  HKEY created = nullptr;
  DWORD disposition = 0;
  // CreateKey asks for full access whatever access_ holds. It leaves the current key unchanged,
  // because the new handle is closed at once.
  LONG result =
      RegCreateKeyExA(BaseKey(relative), WithoutLeadingBackslash(key).c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &created, &disposition);
  if (result != ERROR_SUCCESS)
    throw ERegistryException("Failed to create key " + key);
  RegCloseKey(created);
  return true;
}

HKEY TRegistry::GetKey(const std::string &key) {
  // GetKey returns a new handle that its caller closes, or nullptr. It does not touch the current
  // key.
  HKEY opened = nullptr;
  bool relative = IsRelative(key);
  if (RegOpenKeyExA(BaseKey(relative), WithoutLeadingBackslash(key).c_str(), 0, access_, &opened) !=
      ERROR_SUCCESS)
    return nullptr;
  return opened;
}

bool TRegistry::DeleteKey(const std::string &key) {
  bool relative = IsRelative(key);
  std::string name = WithoutLeadingBackslash(key);
  HKEY old = currentKey_;
  HKEY deleting = GetKey(key);
  if (deleting) {
    // Subkeys first: the registry refuses to delete a key that has some.
    currentKey_ = deleting;
    TStringList names;
    // GetKeyNames enumerates currentKey_, which is why the doomed key is made current here. Each
    // recursive DeleteKey resolves its relative subkey name against it and restores currentKey_
    // itself.
    GetKeyNames(names);
    for (int i = 0; i < names.Count(); ++i)
      DeleteKey(names[i]);
    currentKey_ = old;
    RegCloseKey(deleting);
  }
  // currentKey_ is back to the old key here, so a relative name is deleted from the same parent
  // GetKey opened it under.
  return RegDeleteKeyA(BaseKey(relative), name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const std::string &key) {
  REGSAM saved = access_;
  // Existence is tested with read rights only, so a key this object could not open with its own
  // Access still counts as existing. access_ is restored before returning.
  access_ = STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;
  HKEY opened = GetKey(key);
  access_ = saved;
  if (opened)
    RegCloseKey(opened);
  return opened != nullptr;
}

bool TRegistry::HasSubKeys() {
  DWORD count = 0;
  // A failed query and a key with no subkeys both give false.
  return RegQueryInfoKeyA(currentKey_, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         count > 0;
}

void TRegistry::GetKeyNames(TStringList &names) {
  names.Clear();
  char buffer[256];
  for (DWORD i = 0;; ++i) {
    // size is reset on each pass, because the call overwrites it with the length of the name it
    // wrote, without the terminator.
    DWORD size = sizeof buffer;
    if (RegEnumKeyExA(currentKey_, i, buffer, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.Add(std::string(buffer, size));
  }
}

void TRegistry::GetValueNames(TStringList &names) {
  names.Clear();
  char buffer[16384];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof buffer;
    if (RegEnumValueA(currentKey_, i, buffer, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.Add(std::string(buffer, size));
  }
}

void TRegistry::CloseKey() {
  if (!currentKey_)
    return;
  // With LazyWrite off, pending changes are flushed before the handle is closed.
  if (!LazyWrite)
    RegFlushKey(currentKey_);
  RegCloseKey(currentKey_);
  currentKey_ = nullptr;
  currentPath_.clear();
}

bool TRegistry::GetDataInfo(const std::string &name, TRegDataInfo &info) {
  DWORD type = 0, size = 0;
  // info is reset first, so on failure the caller sees rdUnknown and a size of 0.
  info = TRegDataInfo{};
  // Passing no buffer asks only for the type and the size in bytes.
  if (RegQueryValueExA(currentKey_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  info.RegData = DataTypeOf(type);
  info.DataSize = int(size);
  return true;
}

bool TRegistry::ValueExists(const std::string &name) {
  TRegDataInfo info;
  return GetDataInfo(name, info);
}

TRegDataType TRegistry::GetDataType(const std::string &name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.RegData : rdUnknown;
}

int TRegistry::GetDataSize(const std::string &name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.DataSize : -1;
}

bool TRegistry::DeleteValue(const std::string &name) {
  return RegDeleteValueA(currentKey_, name.c_str()) == ERROR_SUCCESS;
}

int TRegistry::GetData(const std::string &name, void *buffer, DWORD bufferSize,
                       TRegDataType &type) {
  DWORD regType = 0;
  // On input bufferSize is the buffer's capacity. The call replaces it with the number of bytes
  // stored, and that number is what is returned.
  if (RegQueryValueExA(currentKey_, name.c_str(), nullptr, &regType, static_cast<LPBYTE>(buffer),
                       &bufferSize) != ERROR_SUCCESS)
    throw ERegistryException("Failed to get data for '" + name + "'");
  type = DataTypeOf(regType);
  return int(bufferSize);
}

void TRegistry::PutData(const std::string &name, const void *buffer, DWORD bufferSize, DWORD type) {
  if (RegSetValueExA(currentKey_, name.c_str(), 0, type, static_cast<const BYTE *>(buffer),
                     bufferSize) != ERROR_SUCCESS)
    throw ERegistryException("Failed to set data for '" + name + "'");
}

std::string TRegistry::ReadString(const std::string &name) {
  int size = GetDataSize(name);
  // A missing value (size -1) or an empty one gives an empty string without its type being
  // checked.
  if (size <= 0)
    return {};
  // The extra zero byte guarantees a terminator even when the stored data lacks one. For a stored
  // size of 3, the buffer holds 4 bytes.
  std::vector<char> buffer(size_t(size) + 1, '\0');
  TRegDataType type;
  GetData(name, buffer.data(), DWORD(size), type);
  if (type != rdString && type != rdExpandString)
    ReadError(name);
  return std::string(buffer.data()); // up to the first terminator
}

void TRegistry::WriteString(const std::string &name, const std::string &value) {
  // The size counts the terminating zero, so the terminator is stored with the text.
  PutData(name, value.c_str(), DWORD(value.size() + 1), REG_SZ);
}

void TRegistry::WriteExpandString(const std::string &name, const std::string &value) {
  PutData(name, value.c_str(), DWORD(value.size() + 1), REG_EXPAND_SZ);
}

int TRegistry::ReadInteger(const std::string &name) {
  DWORD value = 0;
  TRegDataType type;
  // Only four bytes of room are offered, so a larger stored value makes the query fail and GetData
  // raise.
  GetData(name, &value, sizeof value, type);
  if (type != rdInteger)
    ReadError(name);
  return int(value);
}

void TRegistry::WriteInteger(const std::string &name, int value) {
  DWORD data = DWORD(value);
  PutData(name, &data, sizeof data, REG_DWORD);
}

int TRegistry::ReadBinaryData(const std::string &name, void *buffer, int bufferSize) {
  TRegDataInfo info;
  // A missing value returns 0 instead of raising.
  if (!GetDataInfo(name, info))
    return 0;
  // rdUnknown is accepted along with rdBinary, so any value that is not string or integer data can
  // be read raw.
  if (info.RegData != rdBinary && info.RegData != rdUnknown)
    ReadError(name);
  // A value larger than the buffer raises rather than being truncated.
  if (info.DataSize > bufferSize)
    ReadError(name);
  TRegDataType type;
  return GetData(name, buffer, DWORD(bufferSize), type);
}

void TRegistry::WriteBinaryData(const std::string &name, const void *buffer, int bufferSize) {
  PutData(name, buffer, DWORD(bufferSize), REG_BINARY);
}
