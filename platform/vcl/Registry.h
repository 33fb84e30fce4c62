#pragma once
// TRegistry: the class library's registry object. It opens one key at a
// time below RootKey with its Access (full access unless changed), and
// raises ERegistryException where the class library does (a value of the
// wrong type, a value that cannot be read or written).
#include "platform/registry/WinRegistry.h"
#include "platform/vcl/SysUtils.h"

#include <string>

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  int DataSize = 0;
};

class TStringList;

class TRegistry : public TObject {
public:
  TRegistry();
  explicit TRegistry(REGSAM access);
  ~TRegistry() override;
  TRegistry(const TRegistry &) = delete;
  TRegistry &operator=(const TRegistry &) = delete;

  HKEY RootKey() const { return rootKey_; }
  void SetRootKey(HKEY root);
  REGSAM Access() const { return access_; }
  HKEY CurrentKey() const { return currentKey_; }
  const std::string &CurrentPath() const { return currentPath_; }
  bool LazyWrite = true;

  // A name starting with '\' is taken from RootKey, any other from the
  // current key. False when the key is missing (and not created) or the
  // identity may not have the Access asked for.
  bool OpenKey(const std::string &key, bool canCreate);
  bool OpenKeyReadOnly(const std::string &key);
  bool CreateKey(const std::string &key);
  bool DeleteKey(const std::string &key); // with every subkey
  bool KeyExists(const std::string &key);
  bool HasSubKeys();
  void GetKeyNames(TStringList &names);
  void GetValueNames(TStringList &names);
  void CloseKey();

  bool ValueExists(const std::string &name);
  TRegDataType GetDataType(const std::string &name);
  int GetDataSize(const std::string &name); // -1 when it cannot be read
  bool GetDataInfo(const std::string &name, TRegDataInfo &info);
  bool DeleteValue(const std::string &name);

  std::string ReadString(const std::string &name);
  void WriteString(const std::string &name, const std::string &value);
  void WriteExpandString(const std::string &name, const std::string &value);
  int ReadInteger(const std::string &name);
  void WriteInteger(const std::string &name, int value);
  bool ReadBool(const std::string &name) { return ReadInteger(name) != 0; }
  void WriteBool(const std::string &name, bool value) { WriteInteger(name, value ? 1 : 0); }
  int ReadBinaryData(const std::string &name, void *buffer, int bufferSize);
  void WriteBinaryData(const std::string &name, const void *buffer, int bufferSize);

private:
  HKEY BaseKey(bool relative) const;
  HKEY GetKey(const std::string &key);
  void ChangeKey(HKEY key, const std::string &path);
  int GetData(const std::string &name, void *buffer, DWORD bufferSize, TRegDataType &type);
  void PutData(const std::string &name, const void *buffer, DWORD bufferSize, DWORD type);

  HKEY rootKey_;
  HKEY currentKey_ = nullptr;
  std::string currentPath_;
  REGSAM access_ = KEY_ALL_ACCESS;
  bool closeRootKey_ = false;
};
