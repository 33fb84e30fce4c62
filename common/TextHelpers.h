#pragma once
// Text tests and clean-ups that the page conversion applies to text runs,
// headings, addresses and output paths. Texts are 8-bit; a letter is an
// ASCII letter, and comparisons that ignore case fold only those.
#include <string>
#include <string_view>
#include <vector>

class TStringList;

// Switch of the text layout's line-chaining pass; that pass is off.
bool ChainLinesEnabled();
// Removes every occurrence of the listed texts, ignoring case, until none is
// left (a removal that joins a new occurrence removes that one too).
void RemoveSubstrings(std::string &text, const std::vector<std::string> &list);
// Reduces doubled '\' or '/' by one, in one pass; a leading pair of a path
// longer than two characters is kept (network paths).
void CollapseDoubleSeparators(std::string &path);
// Adds every line of source to list; nothing when either is missing.
void AppendStrings(TStringList *list, const TStringList *source);
// Smallest 1-based position in text of any of chars; 0 when none.
int FirstPosOfAny(std::string_view chars, const std::string &text);
// Copy of text holding only the characters 32 to 254.
std::string StripControlChars(const std::string &text);
// True when some character of text differs from the one of c.
bool ContainsOtherChar(const std::string &text, const std::string &c);
// At least one letter and no lower-case letter.
bool IsUpperCaseText(const std::string &text);
// More than half of the words start with a capital; a capital 'I' after a
// blank does not count.
bool IsMostlyCapitalized(const std::string &text);
// Number of different characters, letters compared without case.
int CountDistinctChars(const std::string &text);

// ASCII case folding used by the helpers above.
char AsciiLower(char c);
std::string AsciiLowerText(std::string_view text);
