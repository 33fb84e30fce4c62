#pragma once
// The text, advances and clip rectangle of the three EMF text records,
// read with every offset and count checked against the record's size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

struct TTextRecord {
  POINT Reference{};
  uint32_t Options = 0;
  bool Wide = false;           // the record holds 16-bit units
  std::vector<uint16_t> Units; // the 16-bit units as stored (wide records)
  std::string Text;            // 8-bit text (narrow records: cut at the first NUL)
  std::u32string Chars;        // wide records: the character of each byte of Text
  std::vector<int32_t> Dx;     // one advance per stored character, or empty
  std::vector<int32_t> Dy;     // ETO_PDY's vertical steps when one is not 0, else empty
  RECT Clip{-1, -1, -1, -1};   // all -1: no clip rectangle
  bool GlyphIndices() const;
};

// EMR_EXTTEXTOUTA (wide false) and EMR_EXTTEXTOUTW (wide true). False when
// the record is too short for its text or its advances.
bool DecodeExtTextOut(const uint8_t *record, size_t size, bool wide, TTextRecord &out);
// EMR_SMALLTEXTOUT: 8-bit text exactly when ETO_SMALL_CHARS is set; its
// clip rectangle is taken as for the other two records.
bool DecodeSmallTextOut(const uint8_t *record, size_t size, TTextRecord &out);
// 16-bit characters to the system's 8-bit code page, one byte per unit
// ('?' where the code page has no character).
std::string UnitsToAnsi(const std::vector<uint16_t> &units);
// The character of each 16-bit unit: a surrogate pair gives its character
// for the first unit and 0 for the second; a lone surrogate stays as it is.
std::u32string UnitsToChars(const std::vector<uint16_t> &units);
