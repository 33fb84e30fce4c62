#pragma once
// The job file's blocks and annotation records as they are stored: every
// integer 32-bit little-endian, texts length-prefixed 8-bit strings.
#include "platform/base/WinTypes.h"
#include <cstddef>
#include <cstdint>
#include <string>

// Record kinds; the data size of each is fixed (RecordKindSize).
enum : std::int32_t {
  rkDriverTextMarker = 2,
  rkHyperlink = 3,
  rkDriverText = 4,
  rkPageExtent = 5,
  rkPageMode = 6,
  rkHeading = 7,
  rkBookmark = 8,
};

inline constexpr std::int32_t btHeader = 1;
inline constexpr std::int32_t btPageTable = 2;
inline constexpr std::int32_t btRecordTable = 3;
inline constexpr std::int32_t btRecord = 5;

// Every layout below has its natural alignment, so no packing is needed; the
// size and offset checks at the end hold the layouts to the stored format.

struct TSpoolHeader {
  std::int32_t BlockType;
  std::int32_t BlockSize;
  unsigned char DocumentName[256];
  BYTE OSFamily;
  BYTE Reserved[3];
};

// Header of the page table and of the record table.
struct TBlockInfo {
  std::int32_t BlockType;
  std::int32_t BlockSize;
  std::int32_t Count;
};

struct TPageEntry {
  std::int32_t Offset;
  std::int32_t Size;
};

struct TRecordGroup {
  std::int32_t Page;
  std::int32_t Offset;
  std::int32_t Count;
};

struct TRecordHeader {
  std::int32_t BlockType;
  std::int32_t BlockSize;
  std::int32_t Kind;
  std::int32_t Length;
};

struct THyperlinkRecord {
  unsigned char Text[256];
  std::int32_t Page;
  RECT Rect;
  std::int32_t TargetPage;
  unsigned char Address[255];
  unsigned char SubAddress[255];
  BYTE Reserved[2];
  std::int32_t Length;
};

struct THeadingRecord {
  unsigned char Text[256];
  std::int32_t Page;
  std::int32_t Level;
};

struct TBookmarkRecord {
  unsigned char Name[256];
  std::int32_t Page;
};

struct TDriverTextRecord {
  BYTE Reserved[12];
  std::int32_t X;
  std::int32_t Y;
  unsigned char Text[256];
  std::int32_t Width;
  std::int32_t Height;
  std::int32_t Unused;
  std::int32_t Flags;
  unsigned char FaceName[68];
};

struct TPageExtentRecord {
  RECT Extent;
  BYTE Reserved[16];
};

struct TPageModeRecord {
  std::int32_t Mode;
};

static_assert(sizeof(TSpoolHeader) == 268);
static_assert(sizeof(TBlockInfo) == 12);
static_assert(sizeof(TPageEntry) == 8);
static_assert(sizeof(TRecordGroup) == 12);
static_assert(sizeof(TRecordHeader) == 16);
static_assert(sizeof(THyperlinkRecord) == 796);
static_assert(offsetof(THyperlinkRecord, TargetPage) == 276);
static_assert(offsetof(THyperlinkRecord, SubAddress) == 535);
static_assert(offsetof(THyperlinkRecord, Length) == 792);
static_assert(sizeof(THeadingRecord) == 264);
static_assert(sizeof(TBookmarkRecord) == 260);
static_assert(sizeof(TDriverTextRecord) == 360);
static_assert(offsetof(TDriverTextRecord, Text) == 20);
static_assert(offsetof(TDriverTextRecord, Flags) == 288);
static_assert(sizeof(TPageExtentRecord) == 32);
static_assert(sizeof(TPageModeRecord) == 4);

// Data size of a record kind; 0 for kinds without data or unknown kinds.
std::int32_t RecordKindSize(std::int32_t kind);

// Stores text in a length-prefixed field of fieldSize bytes, cut to
// maxChars characters (and to fieldSize - 1); the rest of the field is zero.
void SetFieldText(unsigned char *field, std::size_t fieldSize, const std::string &text,
                  std::size_t maxChars = 255);
// Text of a length-prefixed field; a length byte larger than the field is
// cut to the field.
std::string FieldText(const unsigned char *field, std::size_t fieldSize);
