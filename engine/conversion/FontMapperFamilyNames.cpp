/*
 * Cleans a font-family list one character at a time. Characters outside the allowed name set are
 * dropped, and commas split the names. Each name is trimmed of blanks, dropped when empty, and
 * quoted when NeedsQuotes asks for it. For example, "Arial, 3D;x" gives Arial,"3Dx".
 */
#include "engine/conversion/FontMapperFamilyNames.h"

namespace {

bool IsNameChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  if (c == ' ' || c == '-' || c == '_')
    return true;
  // Letters of the upper half of the page's character set (iso-8859-1),
  // without the multiplication and division signs.
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

std::string Trim(const std::string &s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos)
    return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Called only with a trimmed, non-empty name. Names with blanks, with a leading digit, that are a
// lone hyphen, or that start with a hyphen followed by a hyphen or a digit are quoted.
bool NeedsQuotes(const std::string &name) {
  if (name.find(' ') != std::string::npos)
    return true;
  auto c0 = static_cast<unsigned char>(name[0]);
  if (c0 >= '0' && c0 <= '9')
    return true;
  if (c0 == '-') {
    if (name.size() == 1)
      return true;
    auto c1 = static_cast<unsigned char>(name[1]);
    return c1 == '-' || (c1 >= '0' && c1 <= '9');
  }
  return false;
}

} // namespace

std::string SanitizeFontFamilyList(std::string_view list) {
  std::string out;
  std::string name;
  auto flush = [&] {
    std::string clean = Trim(name);
    name.clear();
    if (clean.empty())
      return;
    if (!out.empty())
      out += ',';
    out += NeedsQuotes(clean) ? "\"" + clean + "\"" : clean;
  };
  for (char ch : list) {
    if (ch == ',') {
      flush();
      continue;
    }
    if (IsNameChar(static_cast<unsigned char>(ch)))
      name += ch;
  }
  flush();
  return out;
}
