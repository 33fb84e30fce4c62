/*
 * Builds the HTML and CSS strings that page pictures add to a page: picture elements with an
 * escaped address and alternative text, and style rules for absolute position and coloured areas.
 * It also filters the background picture's alternative text, maps the JPEG quality option and
 * takes the file name from a path.
 */
#include "engine/conversion/PageImagesMarkup.h"

#include <cstdio>

#include "common/TextHelpers.h"
#include "engine/conversion/TextEscaping.h"

namespace {

// Distinct characters of alt, ASCII case folded; a '?' that stands for
// another character counts as that character.
int CountDistinctAltChars(const std::string &alt, const std::u32string &chars) {
  // Without one character per byte, the plain count from CountDistinctChars is used.
  if (chars.size() != alt.size())
    return CountDistinctChars(alt);
  std::u32string seen;
  for (size_t i = 0; i < alt.size(); ++i) {
    const char32_t c = alt[i] == '?' ? chars[i]
                                     : static_cast<unsigned char>(AsciiLower(alt[i]));
    // A zero character is never counted.
    if (c != 0 && seen.find(c) == std::u32string::npos)
      seen += c;
  }
  return static_cast<int>(seen.size());
}

} // namespace

std::string BackgroundAltText(const std::string &alt, const std::u32string &chars) {
  // Example: "-----" has one distinct character and is dropped; a single "x" is kept because it is
  // only one character long.
  if (alt.size() > 1 && CountDistinctAltChars(alt, chars) < 2)
    return {};
  return alt;
}

std::string ImageDivLine(const std::string &cls, const std::string &url, const std::string &file,
                         int32_t width, int32_t height, const std::string &alt,
                         const std::string &closeTag, const std::u32string &altChars) {
  // The folder part of the address comes from the document's title and the
  // alternative text from its printed text: both are escaped.
  return "<div class=" + cls + "><img src=\"./" + EscapeHtmlAttribute(url + file) + "\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\" border=\"0\" alt=\"" + EscapeHtmlAttribute(alt, altChars) + "\"></" + closeTag + ">";
}

std::string PositionRule(const std::string &selector, int32_t left, int32_t top) {
  return " ." + selector + "{position:absolute;left:" + std::to_string(left) +
         "px;top:" + std::to_string(top) + "px}";
}

std::string AreaColourRule(const std::string &selector, int32_t left, int32_t top, int32_t width,
                           int32_t height, uint32_t colour) {
  char hex[8];
  // The colour is stored as 0x00BBGGRR, so its low byte is written first as red: 0x0000FF gives
  // "FF0000".
  std::snprintf(hex, sizeof hex, "%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return " ." + selector + "{position:absolute;left:" + std::to_string(left) +
         "px;top:" + std::to_string(top) + "px;width:" + std::to_string(width) +
         "px;height:" + std::to_string(height) + "px;background-color:#" + hex + "}";
}

uint8_t JpegQualityOf(int32_t jpegQuality) {
  if (jpegQuality == -1)
    return 80;
  const auto low = static_cast<uint8_t>(jpegQuality & 0xFF);
  // Example: a low byte of 3 gives (10 - 3) * 10 = 70, and 0 gives 100.
  return static_cast<uint8_t>(static_cast<uint8_t>(10 - low) * 10);
}

std::string FileNameOf(const std::string &path) {
  // Both '\' and '/' count as separators; a path with neither is returned whole.
  const size_t p = path.find_last_of("\\/");
  return p == std::string::npos ? path : path.substr(p + 1);
}
