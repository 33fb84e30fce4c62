/*
 * Gives the byte size of each annotation record kind, with 0 for a kind it does not know, and
 * reads and writes the records' text fields, which hold their length in the first byte and the
 * text after it.
 */
#include "engine/jobstore/SpoolDefs.h"
#include <algorithm>
#include <cstring>

std::int32_t RecordKindSize(std::int32_t kind) {
  switch (kind) {
  case rkHyperlink:
    return sizeof(THyperlinkRecord);
  case rkDriverText:
    return sizeof(TDriverTextRecord);
  case rkPageExtent:
    return sizeof(TPageExtentRecord);
  case rkPageMode:
    return sizeof(TPageModeRecord);
  case rkHeading:
    return sizeof(THeadingRecord);
  case rkBookmark:
    return sizeof(TBookmarkRecord);
  default:
    return 0;
  }
}

void SetFieldText(unsigned char *field, std::size_t fieldSize, const std::string &text,
                  std::size_t maxChars) {
  if (fieldSize == 0)
    return;
  std::memset(field, 0, fieldSize);
  // The field is zeroed first, so the bytes after the text are zero; the length is capped by
  // fieldSize - 1 for the prefix and by 255 for one byte, so a 32-byte field takes at most 31
  // characters.
  const std::size_t n = std::min({text.size(), maxChars, fieldSize - 1, std::size_t{255}});
  field[0] = static_cast<unsigned char>(n);
  std::memcpy(field + 1, text.data(), n);
}

std::string FieldText(const unsigned char *field, std::size_t fieldSize) {
  if (fieldSize == 0)
    return {};
  // A stored length larger than the field can hold is cut to fieldSize - 1, so a damaged prefix
  // never reads past the field.
  const std::size_t n = std::min<std::size_t>(field[0], fieldSize - 1);
  return std::string(reinterpret_cast<const char *>(field + 1), n);
}
