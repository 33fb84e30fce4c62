#pragma once
// String routines that prepare printed text for a page's HTML: character
// references, visible blanks, automatic links, and the attribute and link
// checks for text and addresses that come from the document.
#include <string>
#include <string_view>

#include "common/TextOutRecord.h"

// Writes the run's characters as HTML: markup characters, the hyphen, the
// at sign and the upper half of the code page become numeric references;
// a raised ordinal or symbol suffix becomes its entity.
void EscapeRunText(TTextOut &run);
// Keeps leading, trailing and repeated blanks visible.
void EncodeBlanks(std::string &s);
// Turns web, mail, news and file addresses in the text into links.
void AddAutoLinks(std::string &s);
// Replaces the first occurrence of find (ASCII case folded) by replacement.
void ReplaceFirstNoCase(std::string &s, std::string_view find, std::string_view replacement);

// Escapes document text for a double-quoted attribute value.
std::string EscapeHtmlAttribute(std::string_view text);
// The same for 8-bit text whose every byte has its character in chars (see
// TTextOut::Chars): a '?' that stands for a character outside the code
// page becomes that character's reference.
std::string EscapeHtmlAttribute(std::string_view text, const std::u32string &chars);
// Escapes document text for element content.
std::string EscapeHtmlText(std::string_view text);
// True for a link target that a browser would run or inline rather than
// navigate to (script and data schemes), however it is cased or padded.
bool IsUnsafeLinkTarget(std::string_view address);
