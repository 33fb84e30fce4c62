#pragma once
// The page's annotation records in the job file, read at the three stages
// of rendering (1 before the first pass, 2 after it, 3 after the second).
#include <cstdint>
#include <vector>

#include "platform/gdi/WinGdiTypes.h"

class TSpoolFile;
struct TEnumData;
struct THyperlinkEntry;
struct TDriverTextEntry;

void ReadPageRecords(TSpoolFile *job, HDC dc, int32_t page, TEnumData &context, int stage);

// Decoding of one record's data; false when the data is not the kind's size.
bool DecodeHyperlinkRecord(const std::vector<uint8_t> &data, THyperlinkEntry &out);
bool DecodeDriverTextRecord(const std::vector<uint8_t> &data, TDriverTextEntry &out);
