#pragma once
// Where a bitmap record of a page draws, and whether it may be cut out of
// the page as a picture of its own.
#include <cstddef>
#include <cstdint>

struct TBltDestination {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Candidate = false;
};

// The destination of a bitmap record (types 76-81, 114, 116) in logical
// units. A record too short for its fields is never a candidate.
TBltDestination BltRecordDestination(uint32_t type, const uint8_t *record, size_t size);
