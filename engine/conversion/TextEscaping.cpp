#include "engine/conversion/TextEscaping.h"

#include <array>
#include <cstring>

#include "common/TextHelpers.h"

namespace {

bool NeedsCharacterReference(unsigned char c) {
  switch (c) {
  case 9:
  case 34:
  case 38:
  case 45:
  case 60:
  case 62:
  case 64:
  case 127:
    return true;
  default:
    return c >= 131;
  }
}

std::string UpperNoBlanks(const std::string &text) {
  std::string u;
  for (char c : text) {
    if (c == ' ')
      continue;
    u += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return u;
}

struct TRaisedSuffix {
  const char *Key;
  const char *Replacement;
};

constexpr std::array<TRaisedSuffix, 11> RaisedSuffixes{{
    {"ST", "st"},
    {"ND", "nd"},
    {"RD", "rd"},
    {"TH", "th"},
    {"TM", "&trade;"},
    {"SM", "SM"},
    {"1", "&sup1;"},
    {"2", "&sup2;"},
    {"3", "&sup3;"},
    {"C", "&copy;"},
    {"R", "&reg;"},
}};

// "javascript:" is deliberately absent: a page must never run text of the
// printed document as script.
constexpr std::array<std::string_view, 9> LinkPrefixes{
    "http://", "ftp://", "mailto:", "gopher:", "https://", "news://", "www.", "ftp.", "file://"};

constexpr std::string_view AddressDelimiters = " '\"`><";

std::string HrefFor(std::string_view prefix, const std::string &url) {
  std::string href = url;
  if (prefix == "www.")
    href = "http://" + href;
  else if (prefix == "ftp.")
    href = "ftp://" + href;
  RemoveSubstrings(href, {" ", "&nbsp;"});
  return href;
}

// A '?' of the text that stands for a character outside the code page (its
// character in chars, one per byte) is written as that character's
// reference, so that no printed character is lost; true when byte i was one.
bool AppendCharOutsideCodePage(std::string &out, std::string_view text, const std::u32string &chars,
                               size_t i) {
  if (chars.size() != text.size() || text[i] != '?' || chars[i] == U'?')
    return false;
  if (chars[i] != 0) // 0: the second half of a surrogate pair
    out += "&#" + std::to_string(static_cast<uint32_t>(chars[i])) + ";";
  return true;
}

} // namespace

void ReplaceFirstNoCase(std::string &s, std::string_view find, std::string_view replacement) {
  if (find.empty())
    return;
  size_t p = AsciiLowerText(s).find(AsciiLowerText(find));
  if (p == std::string::npos)
    return;
  s.replace(p, find.size(), replacement);
}

void EscapeRunText(TTextOut &run) {
  if (run.Text.empty())
    return;
  std::string out;
  out.reserve(run.Text.size());
  for (size_t i = 0; i < run.Text.size(); ++i) {
    const char ch = run.Text[i];
    auto c = static_cast<unsigned char>(ch);
    // A NUL is no character of an HTML document: browsers drop it, other
    // readers take the page for binary data.
    if (c == 0)
      continue;
    if (AppendCharOutsideCodePage(out, run.Text, run.Chars, i))
      continue;
    if (NeedsCharacterReference(c))
      out += "&#" + std::to_string(c) + ";";
    else
      out += ch;
  }
  run.Text = out;
  run.Chars.clear();
  if (!run.Raised)
    return;
  const std::string u = UpperNoBlanks(run.Text);
  for (const auto &row : RaisedSuffixes) {
    if (u == row.Key) {
      ReplaceFirstNoCase(run.Text, row.Key, row.Replacement);
      return;
    }
  }
}

void EncodeBlanks(std::string &s) {
  if (s.empty())
    return;
  if (s.front() == ' ')
    s.replace(0, 1, "&nbsp;");
  if (s.back() == ' ')
    s.replace(s.size() - 1, 1, "&nbsp;");
  // Each pair found turns its first blank into an entity; searching on from
  // there handles a run of n blanks as n - 1 entities and one blank.
  size_t from = 0;
  for (;;) {
    size_t p = s.find("  ", from);
    if (p == std::string::npos)
      return;
    s.replace(p, 1, "&nbsp;");
    from = p + 6;
  }
}

void AddAutoLinks(std::string &s) {
  if (s.empty())
    return;
  std::string done;
  bool found = false;
  for (std::string_view prefix : LinkPrefixes) {
    for (;;) {
      size_t p = AsciiLowerText(s).find(prefix);
      if (p == std::string::npos)
        break;
      found = true;
      std::string rest = s.substr(p);
      if (prefix == "mailto:") {
        while (rest.size() > prefix.size() + 2 && rest[prefix.size()] == ' ')
          rest.erase(prefix.size(), 1);
      }
      std::string url;
      std::string tail;
      int e = FirstPosOfAny(AddressDelimiters, rest);
      if (e > 0) {
        url = rest.substr(0, static_cast<size_t>(e - 1));
        tail = rest.substr(static_cast<size_t>(e - 1));
      } else {
        url = rest;
      }
      if (!url.empty() && std::strchr("(),.:", url.back()) != nullptr) {
        tail.insert(tail.begin(), url.back());
        url.pop_back();
      }
      done += s.substr(0, p) + "<A HREF=\"" + HrefFor(prefix, url) + "\">" + url + "</A>";
      s = tail;
    }
  }
  if (found)
    s = done + s;
}

std::string EscapeHtmlAttribute(std::string_view text) {
  return EscapeHtmlAttribute(text, {});
}

std::string EscapeHtmlAttribute(std::string_view text, const std::u32string &chars) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (AppendCharOutsideCodePage(out, text, chars, i))
      continue;
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string EscapeHtmlText(std::string_view text) {
  return EscapeHtmlAttribute(text);
}

bool IsUnsafeLinkTarget(std::string_view address) {
  // Browsers ignore leading blanks and control characters and drop tabs and
  // line ends anywhere in a scheme, so compare what they would see.
  std::string seen;
  for (char c : address) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 32 && seen.empty())
      continue;
    if (c == '\t' || c == '\n' || c == '\r')
      continue;
    seen += AsciiLower(c);
    if (seen.size() >= 11)
      break;
  }
  for (std::string_view scheme : {"javascript:", "vbscript:", "data:"}) {
    if (seen.compare(0, scheme.size(), scheme) == 0)
      return true;
  }
  return false;
}
