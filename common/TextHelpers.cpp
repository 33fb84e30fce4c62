/*
 * ASCII-only text tests and clean-ups on 8-bit strings, with no shared state between helpers.
 * Every case-insensitive step goes through AsciiLower, which maps only 'A' to 'Z', so bytes above
 * 127 always compare as they are.
 */
#include "common/TextHelpers.h"
#include "platform/vcl/Classes.h"
#include <algorithm>

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLowerText(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
  return lower;
}

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}
bool IsUpperLetter(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLowerLetter(char c) {
  return c >= 'a' && c <= 'z';
}

} // namespace

bool ChainLinesEnabled() {
  return false;
}

void RemoveSubstrings(std::string &text, const std::vector<std::string> &list) {
  if (text.empty())
    return;
  for (const std::string &entry : list) {
    if (entry.empty())
      continue;
    const std::string needle = AsciiLowerText(entry);
    for (;;) {
      // The lowered copy has the same length as text, so a position found in it erases the same
      // characters of text. The search restarts from the start after each erase: "aBbcC" with "bc"
      // loses "bc" to give "aBC", then "BC" to give "a".
      const std::size_t p = AsciiLowerText(text).find(needle);
      if (p == std::string::npos)
        break;
      text.erase(p, needle.size());
    }
  }
}

void CollapseDoubleSeparators(std::string &path) {
  // 0-based index of the character compared with its successor.
  std::size_t i = 0;
  // With a leading pair and more than two characters, i starts at 1, so that pair is never
  // compared: "//srv//x" becomes "//srv/x", while "//" alone becomes "/".
  if (path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]))
    i = 1;
  while (i + 1 < path.size()) {
    if (IsSeparator(path[i]) && IsSeparator(path[i + 1]))
      path.erase(i + 1, 1);
    ++i;
  }
}

int FirstPosOfAny(std::string_view chars, const std::string &text) {
  const std::size_t p = text.find_first_of(chars);
  // The result is 1-based: chars ":/" in "ab:c" are found at index 2, and 3 is returned.
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

std::string StripControlChars(const std::string &text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    // Bytes 0 to 31 and 255 are dropped, so tab and CR go while byte 233 is kept.
    if (code >= 32 && code <= 254)
      kept += c;
  }
  return kept;
}

bool ContainsOtherChar(const std::string &text, const std::string &c) {
  // An empty c compares against '\0', so any nonempty text without NUL bytes gives true; an empty
  // text always gives false.
  const char only = c.empty() ? '\0' : c[0];
  return std::any_of(text.begin(), text.end(), [only](char x) { return x != only; });
}

bool IsUpperCaseText(const std::string &text) {
  bool letter = false;
  for (char c : text) {
    if (IsLowerLetter(c))
      return false;
    // "ABC 1" gives true, "123" has no letter and gives false, and "ABc" returns false at 'c'.
    letter = letter || IsUpperLetter(c);
  }
  return letter;
}

bool IsMostlyCapitalized(const std::string &text) {
  int words = 0;
  int capitals = 0;
  // The last character never starts a word here.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // Trace of "Hello big World": i=0 counts a word and a capital, the blanks at 5 and 9 add two
    // words, and 'W' after the second blank adds a capital, so 2 > 3/2 and the result is true.
    if (i == 0 || text[i] == ' ')
      ++words;
    if (i == 0 && IsUpperLetter(text[0]))
      ++capitals;
    if (i > 0 && text[i] == ' ' && IsUpperLetter(text[i + 1]) && text[i + 1] != 'I')
      ++capitals;
  }
  // Text shorter than two characters never enters the loop, so capitals stays 0 and the result is
  // false.
  return capitals != 0 && capitals > words / 2;
}

int CountDistinctChars(const std::string &text) {
  std::string seen;
  for (char c : text) {
    const char folded = AsciiLower(c);
    // Characters are stored folded, so "AaB" gives 2.
    if (seen.find(folded) == std::string::npos)
      seen += folded;
  }
  return static_cast<int>(seen.size());
}

void AppendStrings(TStringList *list, const TStringList *source) {
  if (list == nullptr || source == nullptr)
    return;
  for (int i = 0; i < source->Count(); ++i)
    list->Add(source->Strings(i));
}
