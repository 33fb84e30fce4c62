#pragma once
// The style rules and picture elements the page pictures add to a page.
#include <cstdint>
#include <string>

// The background picture's alternative text: dropped when it is longer
// than one character and has fewer than two distinct characters.
std::string BackgroundAltText(const std::string &alt);
// <div class=‹cls›><img src="./‹url›‹file›" width=.. height=.. border="0"
// alt="‹alt›"></‹close›>, every text escaped for its attribute.
std::string ImageDivLine(const std::string &cls, const std::string &url, const std::string &file,
                         int32_t width, int32_t height, const std::string &alt,
                         const std::string &closeTag);
// " .‹selector›{position:absolute;left:‹left›px;top:‹top›px}"
std::string PositionRule(const std::string &selector, int32_t left, int32_t top);
// The JPEG quality byte of the JPEGQuality option (-1: 80).
uint8_t JpegQualityOf(int32_t jpegQuality);
// The file name of a path (after its last '\' or '/').
std::string FileNameOf(const std::string &path);
