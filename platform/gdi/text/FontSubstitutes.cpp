/*
 * Resolves a requested face name through the machine's font-substitutes table. ReadTable reads
 * string values from the HKLM key, or uses the built-in defaults only when the key cannot be
 * opened. MachineTable keeps one table and rereads it when QL_MACHINE changes. Entry names may
 * carry a ",charset" suffix that SplitCharset separates. An entry for the exact charset wins, then
 * the first plain entry, then the face itself.
 */
#include "platform/gdi/text/FontSubstitutes.h"

#include "platform/registry/WinRegistry.h"

#include <cstdlib>
#include <strings.h>

namespace ql {

namespace {

bool SameName(const std::string &a, const std::string &b) {
  // Sizes are compared first, then case is ignored byte by byte.
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// "Name,238" -> ("Name", 238); "Name" -> ("Name", -1).
std::pair<std::string, int> SplitCharset(const std::string &entry) {
  // A non-numeric tail leaves the whole text as the name: "Foo,Bar" gives ("Foo,Bar", -1), and
  // "Name," gives ("Name,", -1).
  size_t comma = entry.rfind(',');
  if (comma == std::string::npos)
    return {entry, -1};
  std::string digits = entry.substr(comma + 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    return {entry, -1};
  return {entry.substr(0, comma), std::stoi(digits)};
}

using Table = std::vector<std::pair<std::string, std::string>>;

// The machine's table: the registry key when it exists, else the defaults.
Table ReadTable() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, QL_FONT_SUBSTITUTES_KEY, 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return DefaultFontSubstitutes();
  // An existing but empty key yields an empty table, not the defaults.
  Table table;
  for (DWORD i = 0;; ++i) {
    char name[256];
    BYTE data[256];
    // One byte is held back for the terminator written below.
    DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
    LONG rc = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
    // Over-long values are skipped; the index still advances to the next value.
    if (rc == ERROR_MORE_DATA)
      continue; // a name or face longer than any face name can be
    // This ends at the last value (ERROR_NO_MORE_ITEMS) or at any other error.
    if (rc != ERROR_SUCCESS)
      break;
    if (type != REG_SZ)
      continue;
    data[dataSize] = 0;
    table.emplace_back(std::string(name, nameSize), reinterpret_cast<const char *>(data));
  }
  RegCloseKey(key);
  return table;
}

// Like Windows' font mapper, the table is read once per machine (there: at
// start-up), not at every text call.
const Table &MachineTable() {
  static Table table;
  static std::string machine;
  static bool loaded = false;
  const char *now = std::getenv("QL_MACHINE");
  std::string current = now ? now : "";
  // The first call, or a different QL_MACHINE, replaces the table wholesale.
  if (!loaded || current != machine) {
    table = ReadTable();
    machine = current;
    loaded = true;
  }
  return table;
}

} // namespace

const std::vector<std::pair<std::string, std::string>> &DefaultFontSubstitutes() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"Helv", "MS Sans Serif"},
      {"Helvetica", "Arial"},
      {"MS Shell Dlg", "MS Sans Serif"},
      {"MS Shell Dlg 2", "Tahoma"},
      {"Times", "Times New Roman"},
      {"Tms Rmn", "MS Serif"},
      {"Arial Baltic,186", "Arial,186"},
      {"Arial CE,238", "Arial,238"},
      {"Arial CYR,204", "Arial,204"},
      {"Arial Greek,161", "Arial,161"},
      {"Arial TUR,162", "Arial,162"},
      {"Courier New Baltic,186", "Courier New,186"},
      {"Courier New CE,238", "Courier New,238"},
      {"Courier New CYR,204", "Courier New,204"},
      {"Courier New Greek,161", "Courier New,161"},
      {"Courier New TUR,162", "Courier New,162"},
      {"Times New Roman Baltic,186", "Times New Roman,186"},
      {"Times New Roman CE,238", "Times New Roman,238"},
      {"Times New Roman CYR,204", "Times New Roman,204"},
      {"Times New Roman Greek,161", "Times New Roman,161"},
      {"Times New Roman TUR,162", "Times New Roman,162"},
  };
  return table;
}

std::string SubstituteFaceName(const std::string &face, BYTE charset) {
  // An entry naming the charset wins over one that names only the face.
  const std::string *plain = nullptr;
  // Entries are scanned in table order. For example, "Arial CE" in charset 238 gives "Arial", and
  // the charset suffix of the target is dropped.
  for (const auto &[from, to] : MachineTable()) {
    auto [name, set] = SplitCharset(from);
    if (!SameName(name, face))
      continue;
    // A plain entry's set is -1, which never equals a charset in 0..255.
    if (set == int(charset))
      return SplitCharset(to).first;
    if (set < 0 && !plain)
      plain = &to;
  }
  return plain ? SplitCharset(*plain).first : face;
}

} // namespace ql
