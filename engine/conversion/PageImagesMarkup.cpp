#include "engine/conversion/PageImagesMarkup.h"

#include <cstdio>

#include "common/TextHelpers.h"
#include "engine/conversion/TextEscaping.h"

std::string BackgroundAltText(const std::string &alt) {
  if (alt.size() > 1 && CountDistinctChars(alt) < 2)
    return {};
  return alt;
}

std::string ImageDivLine(const std::string &cls, const std::string &url, const std::string &file,
                         int32_t width, int32_t height, const std::string &alt,
                         const std::string &closeTag) {
  // The folder part of the address comes from the document's title and the
  // alternative text from its printed text: both are escaped.
  return "<div class=" + cls + "><img src=\"./" + EscapeHtmlAttribute(url + file) + "\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) +
         "\" border=\"0\" alt=\"" + EscapeHtmlAttribute(alt) + "\"></" + closeTag + ">";
}

std::string PositionRule(const std::string &selector, int32_t left, int32_t top) {
  return " ." + selector + "{position:absolute;left:" + std::to_string(left) +
         "px;top:" + std::to_string(top) + "px}";
}

std::string AreaColourRule(const std::string &selector, int32_t left, int32_t top, int32_t width,
                           int32_t height, uint32_t colour) {
  char hex[8];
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
  return static_cast<uint8_t>(static_cast<uint8_t>(10 - low) * 10);
}

std::string FileNameOf(const std::string &path) {
  const size_t p = path.find_last_of("\\/");
  return p == std::string::npos ? path : path.substr(p + 1);
}
