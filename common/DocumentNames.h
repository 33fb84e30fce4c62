#pragma once
// Document titles as applications print them, turned into folder names.
#include <array>
#include <string>

// Texts that applications put before the document name when they print, in
// the order they are removed.
inline constexpr std::array<const char *, 8> ApplicationPrefixes = {
    "microsoft word - ", "microsoft excel - ",   "microsoft powerpoint - ", "freelance graphics - ",
    "word pro - ",       "microsoft outlook - ", "microsoft project - ",    "microsoft visio - "};

// Removes the first occurrence (ignoring case) of each prefix, once each.
void StripApplicationPrefix(std::string &text);
// Cuts a trailing extension: the text from the last '.' on, when no '\' or
// ':' follows that '.'.
void StripExtension(std::string &text);
// Keeps only the ASCII digits and letters.
void KeepAlphanumerics(std::string &text);
// The name of the folder that receives a document's web pages; "Untitled"
// when nothing is left of the title.
std::string MakeDocumentFolderName(const std::string &title);
