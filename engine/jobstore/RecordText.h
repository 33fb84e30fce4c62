#pragma once
// Document text in the 8-bit text fields of annotation records: the code
// page's bytes when every character has one (as the fields have always
// held), else UTF-8 after its byte-order mark, so that headings and names in
// other scripts keep their characters.
#include <string>

// The field text of a document's text, at most limit bytes (a UTF-8 text is
// cut at a character's start).
std::string RecordTextOf(const std::u16string &text, std::size_t limit);
// Whether a field's text is UTF-8 (after its byte-order mark).
bool IsUtf8RecordText(const std::string &field);
// The characters of a field's text, one code point each.
std::u32string RecordTextChars(const std::string &field);
