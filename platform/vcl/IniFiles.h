#pragma once
// INI files of the class library. TIniFile writes every change to its file
// at once (the system's profile calls behave so); TMemIniFile keeps the
// file in memory until UpdateFile. Both find sections and keys without
// regard to case and keep every line they do not change.
#include "platform/fs/IniDocument.h"
#include "platform/vcl/Classes.h"

#include <string>

class TCustomIniFile : public TObject {
public:
  explicit TCustomIniFile(std::string fileName) : fileName_(std::move(fileName)) {}
  const std::string &FileName() const { return fileName_; }
  virtual std::string ReadString(const std::string &section, const std::string &ident,
                                 const std::string &defaultValue) = 0;
  virtual void WriteString(const std::string &section, const std::string &ident,
                           const std::string &value) = 0;
  virtual void ReadSection(const std::string &section, TStringList &strings) = 0;
  virtual void ReadSections(TStringList &strings) = 0;
  virtual void ReadSectionValues(const std::string &section, TStringList &strings) = 0;
  virtual void EraseSection(const std::string &section) = 0;
  virtual void DeleteKey(const std::string &section, const std::string &ident) = 0;
  virtual void UpdateFile() = 0;
  virtual bool SectionExists(const std::string &section);
  virtual bool ValueExists(const std::string &section, const std::string &ident);
  int ReadInteger(const std::string &section, const std::string &ident, int defaultValue);
  void WriteInteger(const std::string &section, const std::string &ident, int value);
  bool ReadBool(const std::string &section, const std::string &ident, bool defaultValue);
  void WriteBool(const std::string &section, const std::string &ident, bool value);

protected:
  std::string fileName_;
};

class TMemIniFile : public TCustomIniFile {
public:
  explicit TMemIniFile(const std::string &fileName);
  std::string ReadString(const std::string &section, const std::string &ident,
                         const std::string &defaultValue) override;
  void WriteString(const std::string &section, const std::string &ident,
                   const std::string &value) override;
  void ReadSection(const std::string &section, TStringList &strings) override;
  void ReadSections(TStringList &strings) override;
  void ReadSectionValues(const std::string &section, TStringList &strings) override;
  void EraseSection(const std::string &section) override;
  void DeleteKey(const std::string &section, const std::string &ident) override;
  bool SectionExists(const std::string &section) override;
  bool ValueExists(const std::string &section, const std::string &ident) override;
  // Writes the file; raises EIniFileException when it cannot.
  void UpdateFile() override;

protected:
  ql::IniDocument document_;
};

class TIniFile : public TMemIniFile {
public:
  // A name without a folder is in the Windows folder.
  explicit TIniFile(const std::string &fileName);
  // Each read sees the file as it is now; each change is written at once.
  std::string ReadString(const std::string &section, const std::string &ident,
                         const std::string &defaultValue) override;
  void WriteString(const std::string &section, const std::string &ident,
                   const std::string &value) override;
  void ReadSection(const std::string &section, TStringList &strings) override;
  void ReadSections(TStringList &strings) override;
  void ReadSectionValues(const std::string &section, TStringList &strings) override;
  void EraseSection(const std::string &section) override;
  void DeleteKey(const std::string &section, const std::string &ident) override;
  bool SectionExists(const std::string &section) override;
  bool ValueExists(const std::string &section, const std::string &ident) override;
  void UpdateFile() override;

private:
  void Reload();
};
