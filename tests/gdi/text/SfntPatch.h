/*
 * Reads big-endian fields of an sfnt font, copies out a table by its four-character tag, and
 * rebuilds the font with one table added or replaced. TableOf and WithTable walk the same
 * directory: the table count at offset 4, then one 16-byte record per table from offset 12,
 * holding the tag at +0, the offset at +8 and the length at +12. Offsets and lengths are used as
 * read, so callers must pass a well-formed font.
 */
#pragma once
// Adding a table to a real TrueType file, for fixtures that need font
// tables the installed fonts lack.
#include "platform/base/WinTypes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline unsigned U16(const Bytes &b, size_t at) {
  return unsigned(b[at]) << 8 | b[at + 1];
}
inline unsigned U32(const Bytes &b, size_t at) {
  return U16(b, at) << 16 | U16(b, at + 2);
}
inline void Put16(Bytes &b, size_t at, unsigned v) {
  b[at] = BYTE(v >> 8);
  b[at + 1] = BYTE(v);
}
inline void Put32(Bytes &b, size_t at, unsigned v) {
  // High half first, so the four bytes come out big-endian like U32 reads them.
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}

// The bytes of a table of the font (empty when absent).
inline Bytes TableOf(const Bytes &font, const std::string &tag) {
  // The table count sits at offset 4, after the four-byte version.
  unsigned count = U16(font, 4);
  for (unsigned i = 0; i < count; ++i) {
    size_t rec = 12 + 16 * size_t(i);
    if (std::string(reinterpret_cast<const char *>(&font[rec]), 4) != tag)
      continue;
    size_t offset = U32(font, rec + 8), length = U32(font, rec + 12);
    // Only the first record with the tag is used, and the bytes are copied out.
    return Bytes(font.begin() + long(offset), font.begin() + long(offset + length));
  }
  return {};
}

inline unsigned GlyphCount(const Bytes &font) {
  Bytes maxp = TableOf(font, "maxp");
  // The glyph count is at offset 4 of 'maxp'. A missing or shorter table gives 0.
  return maxp.size() >= 6 ? U16(maxp, 4) : 0;
}

// The font with one more table (replacing one of the same tag).
inline Bytes WithTable(const Bytes &font, const std::string &tag, const Bytes &data) {
  struct Table {
    std::string tag;
    Bytes data;
  };
  std::vector<Table> tables;
  unsigned count = U16(font, 4);
  for (unsigned i = 0; i < count; ++i) {
    size_t rec = 12 + 16 * size_t(i);
    Table t{std::string(reinterpret_cast<const char *>(&font[rec]), 4), {}};
    // The old table of this tag is dropped, so the new data replaces it rather than sitting beside
    // it.
    if (t.tag == tag)
      continue;
    size_t offset = U32(font, rec + 8), length = U32(font, rec + 12);
    t.data.assign(font.begin() + long(offset), font.begin() + long(offset + length));
    tables.push_back(std::move(t));
  }
  tables.push_back(Table{tag, data});
  // The directory keeps its records in ascending tag order, so the added table is sorted into
  // place.
  std::sort(tables.begin(), tables.end(),
            [](const Table &a, const Table &b) { return a.tag < b.tag; });

  Bytes out(12 + 16 * tables.size(), 0);
  // The 12-byte header is copied as is, and only its table count is rewritten.
  std::copy(font.begin(), font.begin() + 12, out.begin());
  Put16(out, 4, unsigned(tables.size()));
  for (size_t i = 0; i < tables.size(); ++i) {
    size_t rec = 12 + 16 * i;
    std::memcpy(&out[rec], tables[i].tag.data(), 4);
    // Each table starts at the current end of the output. With 3 tables, the directory is 12 + 48
    // = 60 bytes, so the first table starts at 60.
    Put32(out, rec + 8, unsigned(out.size()));
    Put32(out, rec + 12, unsigned(tables[i].data.size()));
    out.insert(out.end(), tables[i].data.begin(), tables[i].data.end());
    // Every table is padded to four bytes, so the next offset stays aligned.
    while (out.size() % 4)
      out.push_back(0);
  }
  return out;
}
