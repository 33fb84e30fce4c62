#pragma once
// The text a reader sees on a web page, and how much of a page's printed
// text it holds. The converter writes its pages in the system's code page
// (1252) with character references for the rest.
#include "platform/base/WinNls.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace pagecompare {

inline std::string ReadText(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The character a reference (without '&' and ';') stands for; 0 for one
// this reading does not know.
inline char32_t Referenced(const std::string &name) {
  static const std::map<std::string, char32_t> named = {
      {"amp", U'&'},     {"lt", U'<'},   {"gt", U'>'},   {"quot", U'"'},
      {"apos", U'\''},   {"nbsp", 0xA0}, {"copy", 0xA9}, {"reg", 0xAE},
      {"trade", 0x2122}, {"sup1", 0xB9}, {"sup2", 0xB2}, {"sup3", 0xB3}};
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const char *first = name.data() + (hex ? 2 : 1), *last = name.data() + name.size();
    unsigned long code = 0;
    const auto [end, error] = std::from_chars(first, last, code, hex ? 16 : 10);
    return first != last && end == last && error == std::errc() && code <= 0x10FFFF ? char32_t(code)
                                                                                    : 0;
  }
  const auto found = named.find(name);
  return found == named.end() ? 0 : found->second;
}

inline std::string Lower(std::string s) {
  for (char &c : s)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Where the markup that starts at a '<' ends: past the tag, or past the
// element for a comment and for what shows nothing (head, script, style).
inline size_t PastMarkup(const std::string &html, const std::string &lower, size_t at) {
  if (lower.compare(at, 4, "<!--") == 0) {
    const size_t end = lower.find("-->", at + 4);
    return end == std::string::npos ? html.size() : end + 3;
  }
  size_t end = lower.find('>', at);
  end = end == std::string::npos ? html.size() : end + 1;
  for (const char *name : {"head", "script", "style"}) {
    const std::string open = std::string("<") + name;
    const size_t after = at + open.size();
    if (lower.compare(at, open.size(), open) != 0 || after >= lower.size() ||
        std::isalnum(static_cast<unsigned char>(lower[after])))
      continue;
    const size_t close = lower.find(std::string("</") + name, after);
    if (close == std::string::npos)
      return html.size();
    const size_t past = lower.find('>', close);
    return past == std::string::npos ? html.size() : past + 1;
  }
  return end;
}

// The visible text of a web page's HTML: what its body's elements hold,
// each tag read as a blank and character references read.
inline std::u16string VisibleText(const std::string &html) {
  const std::string lower = Lower(html);
  std::u16string text;
  for (size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      i = PastMarkup(html, lower, i);
      text += u' ';
      continue;
    }
    if (html[i] == '&') {
      const size_t end = html.find(';', i);
      const char32_t c = end != std::string::npos && end - i <= 9
                             ? Referenced(html.substr(i + 1, end - i - 1))
                             : 0;
      if (c) {
        ql::AppendUtf16(text, c);
        i = end + 1;
        continue;
      }
    }
    text += ql::Cp1252ToUnicode(static_cast<unsigned char>(html[i++]));
  }
  return text;
}

inline bool Blank(char16_t c) {
  return c <= 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The share of the wanted text's characters (blanks left out) that the found
// text holds, each found character standing for one wanted at most; 1 when
// nothing is wanted.
inline double CharacterRecall(const std::u16string &wanted, const std::u16string &found) {
  std::map<char16_t, long> left;
  for (char16_t c : found)
    ++left[c];
  long total = 0, hits = 0;
  for (char16_t c : wanted) {
    if (Blank(c))
      continue;
    ++total;
    hits += left[c]-- > 0;
  }
  return total ? double(hits) / double(total) : 1.0;
}

} // namespace pagecompare
