#pragma once
// An INI file in memory: sections and keys found without regard to case,
// every line that is not changed kept as it was (comments, blank lines,
// spelling), written back whole.
#include <string>
#include <utility>
#include <vector>

namespace ql {

class IniDocument {
public:
  void Parse(const std::string &text);
  std::string Text() const; // lines end with CR LF
  // Windows path text; false when the file cannot be read (a missing file
  // loads as empty and gives true).
  bool LoadFile(const std::string &fileName);
  bool SaveFile(const std::string &fileName) const;

  bool SectionExists(const std::string &section) const;
  bool ValueExists(const std::string &section, const std::string &key) const;
  // The value with blanks around it removed, and one pair of enclosing
  // quotes, as the system reads profile strings.
  std::string Read(const std::string &section, const std::string &key,
                   const std::string &defaultValue) const;
  void Write(const std::string &section, const std::string &key, const std::string &value);
  void DeleteKey(const std::string &section, const std::string &key);
  void EraseSection(const std::string &section);
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(const std::string &section) const;
  // Every key=value line of the section in order, duplicates included.
  std::vector<std::pair<std::string, std::string>> SectionEntries(const std::string &section) const;

private:
  struct Line {
    std::string text;    // the line as read or written
    std::string section; // for a section header: its name
    std::string key;     // for a key line: its trimmed key
    std::string value;   // for a key line: its raw value text
    enum Kind { Other, Header, Entry } kind = Other;
  };
  // Index of the header line of a section, or -1.
  int FindSection(const std::string &section) const;
  // Index past the last line of the section that starts at header.
  size_t SectionEnd(size_t header) const;
  int FindKey(const std::string &section, const std::string &key) const;
  std::vector<Line> lines_;
};

} // namespace ql
