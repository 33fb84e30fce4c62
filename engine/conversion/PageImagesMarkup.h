#pragma once
// The style rules and picture elements the page pictures add to a page.
#include <cstdint>
#include <string>

// The background picture's alternative text: dropped when it is longer
// than one character and has fewer than two distinct characters. chars,
// when given, holds the character of each byte of alt.
std::string BackgroundAltText(const std::string &alt, const std::u32string &chars = {});
// <div class=‹cls›><img src="./‹url›‹file›" width=.. height=.. border="0"
// alt="‹alt›"></‹close›>, every text escaped for its attribute; altChars,
// when given, holds the character of each byte of alt.
std::string ImageDivLine(const std::string &cls, const std::string &url, const std::string &file,
                         int32_t width, int32_t height, const std::string &alt,
                         const std::string &closeTag, const std::u32string &altChars = {});
// " .‹selector›{position:absolute;left:‹left›px;top:‹top›px}"
std::string PositionRule(const std::string &selector, int32_t left, int32_t top);
// " .‹selector›{position:absolute;left:‹left›px;top:‹top›px;width:‹width›px;
// height:‹height›px;background-color:#RRGGBB}" for a colour 0x00BBGGRR.
std::string AreaColourRule(const std::string &selector, int32_t left, int32_t top, int32_t width,
                           int32_t height, uint32_t colour);
// The JPEG quality byte of the JPEGQuality option (-1: 80).
uint8_t JpegQualityOf(int32_t jpegQuality);
// The file name of a path (after its last '\' or '/').
std::string FileNameOf(const std::string &path);
