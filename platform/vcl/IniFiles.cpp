/*
 * Typed reads and writes and existence checks in TCustomIniFile rest on the string operations of
 * the derived classes. TMemIniFile loads the whole file into a document at construction, and its
 * writes change only memory until UpdateFile saves them. TIniFile puts a bare file name in the
 * Windows folder. It reloads the document before every operation and saves after every change, so
 * each call sees the file as it is on disk now. A save that fails raises EIniFileException.
 */
#include "platform/vcl/IniFiles.h"

bool TCustomIniFile::SectionExists(const std::string &section) {
  TStringList keys;
  // A section that exists but holds no keys counts as missing here.
  ReadSection(section, keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const std::string &section, const std::string &ident) {
  TStringList keys;
  ReadSection(section, keys);
  // IndexOf ignores case, so "Key" finds "key".
  return keys.IndexOf(ident) >= 0;
}

int TCustomIniFile::ReadInteger(const std::string &section, const std::string &ident,
                                int defaultValue) {
  // An empty or non-numeric value gives defaultValue; "12" gives 12 and "x" gives the default.
  return StrToIntDef(ReadString(section, ident, ""), defaultValue);
}

void TCustomIniFile::WriteInteger(const std::string &section, const std::string &ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const std::string &section, const std::string &ident,
                              bool defaultValue) {
  // Any nonzero integer reads as true; text such as "yes" is no integer and falls back to the
  // default.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string &section, const std::string &ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

// ---- TMemIniFile ----------------------------------------------------------------
TMemIniFile::TMemIniFile(const std::string &fileName) : TCustomIniFile(fileName) {
  // The file is read once here; TMemIniFile does not see later changes to the file.
  document_.LoadFile(fileName_);
}

std::string TMemIniFile::ReadString(const std::string &section, const std::string &ident,
                                    const std::string &defaultValue) {
  return document_.Read(section, ident, defaultValue);
}

void TMemIniFile::WriteString(const std::string &section, const std::string &ident,
                              const std::string &value) {
  document_.Write(section, ident, value);
}

void TMemIniFile::ReadSection(const std::string &section, TStringList &strings) {
  strings.Clear();
  for (const auto &key : document_.Keys(section))
    strings.Add(key);
}

void TMemIniFile::ReadSections(TStringList &strings) {
  strings.Clear();
  for (const auto &name : document_.Sections())
    strings.Add(name);
}

void TMemIniFile::ReadSectionValues(const std::string &section, TStringList &strings) {
  strings.Clear();
  // Writes "key=value" lines, the form that TStringList::Values and Names read.
  for (const auto &[key, value] : document_.SectionEntries(section))
    strings.Add(key + "=" + value);
}

void TMemIniFile::EraseSection(const std::string &section) {
  document_.EraseSection(section);
}

void TMemIniFile::DeleteKey(const std::string &section, const std::string &ident) {
  document_.DeleteKey(section, ident);
}

bool TMemIniFile::SectionExists(const std::string &section) {
  return document_.SectionExists(section);
}

bool TMemIniFile::ValueExists(const std::string &section, const std::string &ident) {
  return document_.ValueExists(section, ident);
}

// TMemIniFile's changes reach the disk only through this call.
void TMemIniFile::UpdateFile() {
  if (!document_.SaveFile(fileName_))
    throw EIniFileException("Unable to write to " + fileName_);
}

// ---- TIniFile ------------------------------------------------------------------------
namespace {
std::string InWindowsFolder(const std::string &fileName) {
  // Any '\', '/' or ':' marks a path that is kept as given; "my.ini" becomes the Windows folder
  // followed by "\my.ini".
  if (fileName.find_first_of("\\/:") != std::string::npos)
    return fileName;
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows) + "\\" + fileName;
}
} // namespace

TIniFile::TIniFile(const std::string &fileName) : TMemIniFile(InWindowsFolder(fileName)) {}

void TIniFile::Reload() {
  // Replaces the in-memory document with the file's contents, dropping anything not yet saved.
  document_.LoadFile(fileName_);
}

std::string TIniFile::ReadString(const std::string &section, const std::string &ident,
                                 const std::string &defaultValue) {
  Reload();
  return TMemIniFile::ReadString(section, ident, defaultValue);
}

void TIniFile::WriteString(const std::string &section, const std::string &ident,
                           const std::string &value) {
  // Reloading first means the save keeps changes made to the file by others since the last call.
  Reload();
  TMemIniFile::WriteString(section, ident, value);
  UpdateFile();
}

void TIniFile::ReadSection(const std::string &section, TStringList &strings) {
  Reload();
  TMemIniFile::ReadSection(section, strings);
}

void TIniFile::ReadSections(TStringList &strings) {
  Reload();
  TMemIniFile::ReadSections(strings);
}

void TIniFile::ReadSectionValues(const std::string &section, TStringList &strings) {
  Reload();
  TMemIniFile::ReadSectionValues(section, strings);
}

void TIniFile::EraseSection(const std::string &section) {
  Reload();
  TMemIniFile::EraseSection(section);
  UpdateFile();
}

void TIniFile::DeleteKey(const std::string &section, const std::string &ident) {
  Reload();
  TMemIniFile::DeleteKey(section, ident);
  UpdateFile();
}

bool TIniFile::SectionExists(const std::string &section) {
  Reload();
  return TMemIniFile::SectionExists(section);
}

bool TIniFile::ValueExists(const std::string &section, const std::string &ident) {
  Reload();
  return TMemIniFile::ValueExists(section, ident);
}

// Called after every change, so a TIniFile write that cannot be saved raises at once.
void TIniFile::UpdateFile() {
  if (!document_.SaveFile(fileName_))
    throw EIniFileException("Unable to write to " + fileName_);
}
