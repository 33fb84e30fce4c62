/*
 * Converts document text to and from the byte fields of annotation records. RecordTextOf stores
 * code-page bytes when every character has one, else a byte-order mark followed by UTF-8, cut so
 * that no character is split. IsUtf8RecordText tells the two forms apart by that mark, and
 * RecordTextChars decodes either form into code points.
 */
#include "engine/jobstore/RecordText.h"

#include "platform/base/WinNls.h"

namespace {

constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t MarkSize = 3;

bool IsLeadSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsTrailSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::string RecordTextOf(const std::u16string &text, std::size_t limit) {
  bool outside = false;
  const std::string ansi = ql::WideToAnsi(text, &outside);
  // A limit of 3 or less leaves no room for a character after the mark, so the code-page text is
  // returned cut instead, even when it lost characters.
  if (!outside || limit <= MarkSize)
    return ansi.substr(0, limit);
  std::string out = ByteOrderMark;
  for (std::size_t at = 0; at < text.size();) {
    // A valid surrogate pair is taken as one character of two units; an unpaired surrogate is
    // taken alone.
    const std::size_t n =
        IsLeadSurrogate(text[at]) && at + 1 < text.size() && IsTrailSurrogate(text[at + 1]) ? 2
                                                                                             : 1;
    const std::string one = ql::WideToUtf8(text.substr(at, n));
    // Stops before the first character that does not fit whole: with limit 5, the 3-byte mark and
    // a 2-byte "é" fit, and a second "é" would make 7 and ends the text.
    if (out.size() + one.size() > limit)
      break;
    out += one;
    at += n;
  }
  return out;
}

bool IsUtf8RecordText(const std::string &field) {
  return field.compare(0, MarkSize, ByteOrderMark) == 0;
}

std::u32string RecordTextChars(const std::string &field) {
  std::u32string chars;
  if (!IsUtf8RecordText(field)) {
    for (unsigned char c : field)
      chars += char32_t(ql::Cp1252ToUnicode(c));
    return chars;
  }
  const std::u16string wide = ql::Utf8ToWide(field.substr(MarkSize));
  for (std::size_t at = 0; at < wide.size(); ++at) {
    const char16_t c = wide[at];
    if (IsLeadSurrogate(c) && at + 1 < wide.size() && IsTrailSurrogate(wide[at + 1])) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      chars += char32_t(0x10000 + ((c - 0xD800) << 10) + (wide[at + 1] - 0xDC00));
      ++at;
    } else
      chars += char32_t(c);
  }
  return chars;
}
