/*
 * Builds a table of face and generic-family mappings and turns the face of a run into a
 * font-family list. SetBuiltIns fills the first entries. LoadFontMappings then reads fonts.map
 * whole, splits it into lines and lets each line overwrite the entry at its own position. MapFont
 * walks the whole table for every run, so a later matching entry overrides an earlier one.
 */
#include "engine/conversion/FontMapper.h"

#include <stdexcept>

#include "common/TextHelpers.h"
#include "platform/base/ScopeExit.h"
#include "platform/fs/WinFiles.h"

namespace {

constexpr size_t BuiltInCount = 25;
constexpr size_t GrowBy = 9;

const char *const GenericNames[] = {"", "serif", "sans-serif", "cursive", "fantasy", "monospace"};

// True only for an existing file; a folder named fonts.map counts as absent.
bool FileExistsAt(const std::string &path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ReadWholeFile(const std::string &path) {
  const HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE)
    throw std::runtime_error("Cannot open file \"" + path + "\"");
  ql::ScopeExit close([f] { CloseHandle(f); });
  std::string data;
  char buffer[8192];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(f, buffer, sizeof buffer, &got, nullptr))
      throw std::runtime_error("Cannot read file \"" + path + "\"");
    if (got == 0)
      return data;
    data.append(buffer, got);
  }
}

// Text lines as a string list reads them: CR LF, LF or CR end a line.
std::vector<std::string> SplitLines(const std::string &data) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
        ++i;
      continue;
    }
    line += c;
  }
  // The last line is kept only when it has text, so "a\r\n\r\nb" gives "a", "" and "b", while
  // "a\n" gives only "a".
  if (!line.empty())
    lines.push_back(line);
  return lines;
}

std::string QuotedFace(const std::string &face) {
  if (face.find(' ') != std::string::npos)
    return "\"" + face + "\"";
  return face;
}

// Picks a generic kind from the family bits of the run's pitch-and-family byte; only four values
// are recognised, so fantasy is never picked here.
int KindOf(uint8_t pitchAndFamily) {
  switch (pitchAndFamily & 0x78) {
  case 0x30:
    return gfMonospace;
  case 0x10:
    return gfSerif;
  case 0x40:
    return gfCursive;
  case 0x20:
    return gfSansSerif;
  default:
    return gfNone;
  }
}

} // namespace

const char *GenericFamilyName(int kind) {
  if (kind < 0 || kind > 5)
    return "";
  return GenericNames[kind];
}

// Text shorter than two characters stays as it is, and the two quotes are removed independently,
// so "\"Arial" becomes "Arial".
std::string Unquote(std::string s) {
  if (s.size() < 2)
    return s;
  if (s.front() == '"')
    s.erase(0, 1);
  if (!s.empty() && s.back() == '"')
    s.pop_back();
  return s;
}

TFontMapper::TFontMapper() {
  SetBuiltIns();
}

TFontMapper::TFontMapper(const std::string &rootFolder) {
  LoadFontMappings(rootFolder + "fonts.map");
}

void TFontMapper::SetBuiltIns() {
  // Twenty-five entries, of which the first six are set; entry 0 has an empty name and holds the
  // default list that MapFont appends to a face.
  FMappings.assign(BuiltInCount, {});
  const std::string times = "\"Times New Roman\",Times";
  FMappings[0] = {"", times};
  FMappings[1] = {"serif", times};
  FMappings[2] = {"sans-serif", "Arial"};
  FMappings[3] = {"cursive", "\"Comic Sans\""};
  FMappings[4] = {"fantasy", "Ransom"};
  FMappings[5] = {"monospace", "Courier"};
}

void TFontMapper::LoadFontMappings(const std::string &path) {
  SetBuiltIns();
  if (!FileExistsAt(path))
    return;
  ApplyMappingText(ReadWholeFile(path));
}

void TFontMapper::ApplyMappingText(const std::string &contents) {
  ApplyMappingLines(SplitLines(contents));
}

void TFontMapper::ApplyMappingLines(const std::vector<std::string> &lines) {
  // Lines replace entries by position; line 0 is the file's title.
  for (size_t i = 1; i < lines.size(); ++i) {
    while (i + 2 >= FMappings.size())
      FMappings.resize(FMappings.size() + GrowBy);
    const std::string &line = lines[i];
    size_t eq = line.find('=');
    // A line without '=' leaves the entry at that position as it was, whether built-in or empty.
    if (eq == std::string::npos)
      continue;
    FMappings[i].Name = line.substr(0, eq);
    FMappings[i].Value = line.substr(eq + 1);
  }
}

TFontDescriptor TFontMapper::MapFont(const TTextOut &run, TFontDescriptor d) const {
  const std::string face = d.Family;
  const std::string &defaultList = FMappings[0].Value;
  d.Family = QuotedFace(face) + "," + defaultList;
  d.Generic = GenericBit(gfSerif);
  const int kind = KindOf(run.PitchAndFamily);
  const std::string faceKey = Unquote(AsciiLowerText(face));
  auto apply = [&](const TDefinedMapping &e) {
    d.Family = e.Value;
    std::string q = QuotedFace(face);
    if (AsciiLowerText(q) == AsciiLowerText(e.Value))
      q.clear();
    if (!q.empty())
      d.Family = q + "," + d.Family;
    d.Generic = GenericBit(kind);
  };
  for (const TDefinedMapping &e : FMappings) {
    const std::string n = Unquote(AsciiLowerText(e.Name));
    // The entry for the run's generic kind and an entry named like the face both apply. Example:
    // "Arial" of kind sans-serif, with the built-in table, ends as "Arial" alone with generic
    // sans-serif, because the face equals the value of entry 2 and is not repeated.
    if (kind >= 1 && kind <= 5 && n == GenericNames[kind])
      apply(e);
    if (n == faceKey) {
      apply(e);
      if (kind == gfNone)
        d.Generic = GenericBit(gfSerif);
    }
  }
  // Runs of character set 2 get their unquoted face before the default list and no generic family,
  // whatever matched above.
  if (run.CharSet == 2) {
    d.Family = face + "," + defaultList;
    d.Generic = 0;
  }
  return d;
}
