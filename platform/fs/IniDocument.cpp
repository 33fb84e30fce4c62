/*
 * Holds an INI file as a vector of lines, each tagged as a section header, a key entry or other
 * text, so edits change only the lines they touch and Text writes the rest back unchanged. Parse
 * and LoadFile build the lines, and lookups scan them in order, matching names with SameFileName.
 * A section runs from its header to the next header. Write replaces an existing key line, adds one
 * to the end of its section or appends a new section at the end; SaveFile rewrites the whole file
 * with CR LF endings.
 */
#include "platform/fs/IniDocument.h"

#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"

namespace ql {
namespace {

std::string Trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos)
    return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace

void IniDocument::Parse(const std::string &text) {
  lines_.clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos)
      end = text.size();
    Line line;
    line.text = text.substr(i, end - i);
    std::string t = Trim(line.text);
    if (!t.empty() && t[0] == '[') {
      size_t close = t.find(']');
      line.kind = Line::Header;
      // A header without ']' takes the rest of the line as its name ("[Sect" gives "Sect"); text
      // after ']' is ignored.
      line.section = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else if (!t.empty() && t[0] != ';' && t.find('=') != std::string::npos) {
      line.kind = Line::Entry;
      size_t eq = t.find('=');
      line.key = Trim(t.substr(0, eq));
      // The value keeps the blanks after '=': "key = v" stores " v", which Read and SectionEntries
      // trim.
      line.value = t.substr(eq + 1);
    }
    lines_.push_back(line);
    i = end;
    if (i < text.size() && text[i] == '\r')
      ++i;
    if (i < text.size() && text[i] == '\n')
      ++i;
  }
}

std::string IniDocument::Text() const {
  std::string out;
  for (const auto &line : lines_)
    out += line.text + "\r\n";
  return out;
}

bool IniDocument::LoadFile(const std::string &fileName) {
  lines_.clear();
  HANDLE file = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  std::string text;
  char buffer[8192];
  DWORD got = 0;
  // Reading stops when ReadFile fails or returns zero bytes.
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  CloseHandle(file);
  Parse(text);
  return true;
}

bool IniDocument::SaveFile(const std::string &fileName) const {
  HANDLE file = CreateFileA(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  std::string text = Text();
  DWORD written = 0;
  bool ok =
      WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(file);
  return ok;
}

int IniDocument::FindSection(const std::string &section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::Header && SameFileName(lines_[i].section, section))
      return int(i);
  return -1;
}

size_t IniDocument::SectionEnd(size_t header) const {
  size_t end = header + 1;
  while (end < lines_.size() && lines_[end].kind != Line::Header)
    ++end;
  return end;
}

int IniDocument::FindKey(const std::string &section, const std::string &key) const {
  int header = FindSection(section);
  if (header < 0)
    return -1;
  size_t end = SectionEnd(size_t(header));
  for (size_t i = size_t(header) + 1; i < end; ++i)
    if (lines_[i].kind == Line::Entry && SameFileName(lines_[i].key, key))
      return int(i);
  return -1;
}

bool IniDocument::SectionExists(const std::string &section) const {
  return FindSection(section) >= 0;
}

bool IniDocument::ValueExists(const std::string &section, const std::string &key) const {
  return FindKey(section, key) >= 0;
}

std::string IniDocument::Read(const std::string &section, const std::string &key,
                              const std::string &defaultValue) const {
  int i = FindKey(section, key);
  if (i < 0)
    return defaultValue;
  std::string v = Trim(lines_[size_t(i)].value);
  // One pair of matching quotes is removed: "\"x\"" gives x, while a lone quote is kept because
  // the size is below 2.
  if (v.size() >= 2 &&
      ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
    v = v.substr(1, v.size() - 2);
  return v;
}

void IniDocument::Write(const std::string &section, const std::string &key,
                        const std::string &value) {
  Line entry;
  entry.kind = Line::Entry;
  entry.key = key;
  entry.value = value;
  // A replaced line is rebuilt as key=value, losing its original spacing and spelling.
  entry.text = key + "=" + value;
  if (int i = FindKey(section, key); i >= 0) {
    lines_[size_t(i)] = entry;
    return;
  }
  int header = FindSection(section);
  if (header < 0) {
    Line h;
    h.kind = Line::Header;
    h.section = section;
    h.text = "[" + section + "]";
    lines_.push_back(h);
    lines_.push_back(entry);
    return;
  }
  // After the section's last entry, before the blank lines that part it
  // from the next section.
  size_t at = SectionEnd(size_t(header));
  // With a header at 0, entries at 1 and 2, a blank line at 3 and the next header at 4, SectionEnd
  // gives 4, at steps back to 3, and the entry goes before the blank.
  while (at > size_t(header) + 1 && Trim(lines_[at - 1].text).empty())
    --at;
  lines_.insert(lines_.begin() + long(at), entry);
}

void IniDocument::DeleteKey(const std::string &section, const std::string &key) {
  // Only the first matching key line is removed; duplicates after it remain.
  if (int i = FindKey(section, key); i >= 0)
    lines_.erase(lines_.begin() + i);
}

void IniDocument::EraseSection(const std::string &section) {
  int header = FindSection(section);
  if (header < 0)
    return;
  // Removes the header and every line up to the next header, comments and blank lines included.
  lines_.erase(lines_.begin() + header, lines_.begin() + long(SectionEnd(size_t(header))));
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const auto &line : lines_)
    if (line.kind == Line::Header)
      names.push_back(line.section);
  return names;
}

std::vector<std::string> IniDocument::Keys(const std::string &section) const {
  std::vector<std::string> keys;
  for (const auto &[key, value] : SectionEntries(section))
    keys.push_back(key);
  return keys;
}

std::vector<std::pair<std::string, std::string>>
IniDocument::SectionEntries(const std::string &section) const {
  std::vector<std::pair<std::string, std::string>> entries;
  int header = FindSection(section);
  if (header < 0)
    return entries;
  size_t end = SectionEnd(size_t(header));
  for (size_t i = size_t(header) + 1; i < end; ++i)
    if (lines_[i].kind == Line::Entry)
      entries.emplace_back(lines_[i].key, Trim(lines_[i].value));
  return entries;
}

} // namespace ql
