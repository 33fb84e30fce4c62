#pragma once
// Spool files of the three Windows layouts, assembled in code from minimal
// enhanced metafiles.
#include "tests/jobstore/JobFixture.h"
#include <cstring>
#include <string>
#include <vector>

// A small but well-formed enhanced metafile: header, one comment record
// carrying payload bytes (none of them 'E', so that no false header is
// seen inside), end-of-file record.
inline Bytes MakeEmf(std::size_t payload, unsigned seed) {
  payload = (payload + 3) / 4 * 4;
  const std::int32_t commentSize = std::int32_t(12 + payload);
  const std::int32_t total = 108 + commentSize + 20;
  Bytes b;
  AppendI32(b, 1);   // EMR_HEADER
  AppendI32(b, 108); // header size
  for (std::int32_t v : {0, 0, 99, 99, 0, 0, 2000, 2000})
    AppendI32(b, v);
  AppendI32(b, 0x464D4520); // " EMF"
  AppendI32(b, 0x10000);
  AppendI32(b, total);
  AppendI32(b, 3); // records
  AppendI32(b, 1); // handles, reserved
  AppendI32(b, 0); // description
  AppendI32(b, 0);
  AppendI32(b, 0); // palette entries
  for (std::int32_t v : {1024, 768, 320, 240, 0, 0, 0, 320000, 240000})
    AppendI32(b, v);
  AppendI32(b, 70); // EMR_GDICOMMENT
  AppendI32(b, commentSize);
  AppendI32(b, std::int32_t(payload));
  for (std::size_t i = 0; i < payload; ++i) {
    unsigned char c = static_cast<unsigned char>((i * 13 + seed * 29) & 0xFF);
    b.push_back(c == 'E' ? 'F' : c);
  }
  AppendI32(b, 14); // EMR_EOF
  AppendI32(b, 20);
  AppendI32(b, 0);
  AppendI32(b, 16);
  AppendI32(b, 20);
  return b;
}

inline void AppendUtf16(Bytes &b, const std::string &ascii) {
  for (char c : ascii) {
    b.push_back(static_cast<unsigned char>(c));
    b.push_back(0);
  }
}

// Common header of the NT 4 and 2000 layouts with the name right after it,
// the header record padded to headerSize.
inline Bytes SpoolHeader(const std::string &name, std::int32_t headerSize,
                         std::uint32_t version = 0x00010000) {
  Bytes b;
  AppendI32(b, std::int32_t(version));
  AppendI32(b, headerSize);
  AppendI32(b, 16);
  AppendI32(b, 0);
  AppendUtf16(b, name);
  b.push_back(0);
  b.push_back(0);
  if (b.size() < std::size_t(headerSize))
    b.resize(std::size_t(headerSize), 0);
  return b;
}

inline void AppendRecord(Bytes &b, std::int32_t id, const Bytes &data) {
  AppendI32(b, id);
  AppendI32(b, std::int32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
}

// The 2000 layout: every page a metafile-data record (EMRI_METAFILE_DATA).
inline Bytes Make2kSpool(const std::string &name, const std::vector<Bytes> &pages) {
  Bytes b = SpoolHeader(name, 0x68);
  for (const Bytes &page : pages)
    AppendRecord(b, 0x0C, page);
  AppendRecord(b, 0x03, Bytes(40, 0)); // a device mode after the pages
  return b;
}

// The NT 4 layout: a device-mode record before the first page.
inline Bytes MakeNTSpool(const std::string &name, const std::vector<Bytes> &pages) {
  Bytes b = SpoolHeader(name, 0x68);
  AppendRecord(b, 3, Bytes(156, 0x11));
  for (const Bytes &page : pages)
    AppendRecord(b, 0x0C, page);
  return b;
}

// 9x records: 4-byte tag, 4-byte size (header included), data.
inline void Append9xRecord(Bytes &b, const char *tag, const Bytes &data) {
  b.insert(b.end(), tag, tag + 3);
  b.push_back(0);
  AppendI32(b, std::int32_t(8 + data.size()));
  b.insert(b.end(), data.begin(), data.end());
}
inline Bytes TextBytes(const std::string &text, std::size_t pad = 1) {
  Bytes b(text.begin(), text.end());
  b.resize(b.size() + pad, 0);
  return b;
}

// Page metafiles as a spool file carries them: inside it on NT 4 and 2000,
// as files named by its "FTM" records on 9x.
inline std::vector<Bytes> PagesOfSpoolFile(const Bytes &spool, bool nineX) {
  std::vector<Bytes> pages;
  if (nineX) {
    for (std::size_t at = 8; at + 8 <= spool.size();) {
      const std::size_t size = std::size_t(std::uint32_t(I32(spool, at + 4)));
      if (size < 8 || at + size > spool.size())
        break;
      if (std::memcmp(&spool[at], "FTM", 3) == 0) {
        const auto *path = reinterpret_cast<const char *>(&spool[at + 8]);
        pages.push_back(ReadHostFile(ql::ToHostPath(std::string(path, strnlen(path, size - 8)))));
      }
      at += size;
    }
    return pages;
  }
  for (std::size_t at = std::size_t(I32(spool, 4)); at + 8 <= spool.size();) {
    const std::int32_t type = I32(spool, at);
    const std::size_t size = std::size_t(std::uint32_t(I32(spool, at + 4)));
    if (at + 8 + size > spool.size())
      break;
    if (type == 0x01 || type == 0x0C)
      pages.emplace_back(spool.begin() + long(at + 8), spool.begin() + long(at + 8 + size));
    at += 8 + size;
  }
  return pages;
}
