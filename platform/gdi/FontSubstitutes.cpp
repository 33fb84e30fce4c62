/*
 * Maps a font face and charset to a substitute face using a fixed table whose entries may end in
 * ",charset". SubstituteFaceName compares faces without regard to case. It returns the target of
 * the first entry whose charset matches, else the target of the first entry naming no charset,
 * else the face unchanged. The target's own charset suffix is always dropped.
 */
#include "platform/gdi/FontSubstitutes.h"

#include <strings.h>

namespace ql {

namespace {

bool SameName(const std::string &a, const std::string &b) {
  // The length check rejects names of different size before the case-blind compare.
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// "Name,238" -> ("Name", 238); "Name" -> ("Name", -1).
std::pair<std::string, int> SplitCharset(const std::string &entry) {
  size_t comma = entry.rfind(',');
  if (comma == std::string::npos)
    return {entry, -1};
  std::string digits = entry.substr(comma + 1);
  // A suffix that is not all digits, as in "Font,Bold", leaves the whole entry as the name with
  // -1. Since -1 never equals a BYTE charset, such entries match only as plain names.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    return {entry, -1};
  return {entry.substr(0, comma), std::stoi(digits)};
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
  for (const auto &[from, to] : DefaultFontSubstitutes()) {
    auto [name, set] = SplitCharset(from);
    if (!SameName(name, face))
      continue;
    if (set == int(charset))
      return SplitCharset(to).first;
    // Example: "Arial CE" with charset 238 gives "Arial". With charset 0, no plain "Arial CE"
    // entry exists, so "Arial CE" comes back as given.
    if (set < 0 && !plain)
      plain = &to;
  }
  return plain ? SplitCharset(*plain).first : face;
}

} // namespace ql
