/*
 * Turns a document title into a folder name: application prefixes are removed, then the extension,
 * then every character that is not an ASCII letter or digit, with "Untitled" when nothing remains.
 */
#include "common/DocumentNames.h"
#include "common/TextHelpers.h"
#include <algorithm>

void StripApplicationPrefix(std::string &text) {
  for (const char *prefix : ApplicationPrefixes) {
    const std::string needle(prefix);
    // The lower-cased copy is remade for each prefix so that its positions match the text after
    // earlier erasures; only the first occurrence of each prefix is removed.
    const std::size_t p = AsciiLowerText(text).find(needle);
    if (p != std::string::npos)
      text.erase(p, needle.size());
  }
}

void StripExtension(std::string &text) {
  // Only a dot after the last backslash or colon counts: "report.doc" becomes "report", while
  // "dir.v2\report" is kept.
  const std::size_t p = text.find_last_of(".\\:");
  if (p != std::string::npos && text[p] == '.')
    text.erase(p);
}

void KeepAlphanumerics(std::string &text) {
  const auto drop = [](char c) {
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return !digit && !letter;
  };
  text.erase(std::remove_if(text.begin(), text.end(), drop), text.end());
}

std::string MakeDocumentFolderName(const std::string &title) {
  std::string name = title;
  StripApplicationPrefix(name);
  StripExtension(name);
  KeepAlphanumerics(name);
  if (name.empty())
    name = "Untitled";
  return name;
}
