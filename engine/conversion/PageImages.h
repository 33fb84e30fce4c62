#pragma once
// The picture side of the page renderer: large bitmap records are cut out
// of the page as pictures of their own, the rest of the page becomes one
// background picture, and every picture is saved as PNG or JPEG.
#include <cstdint>
#include <string>

#include "engine/conversion/PageImagesRecords.h"
#include "platform/gdi/WinGdiTypes.h"

class TBitmap;
struct TEnumData;
struct ENHMETARECORD;
struct HANDLETABLE;

void HandleBltRecord(const ENHMETARECORD *record, HDC dc, HANDLETABLE *table, int handleCount,
                     TEnumData &context);
void HandlePlgBltRecord(const ENHMETARECORD *record, HDC dc, HANDLETABLE *table, int handleCount,
                        TEnumData &context);
void HandleBitmapRecord(const TBltDestination &destination, const ENHMETARECORD *record, HDC dc,
                        HANDLETABLE *table, int handleCount, TEnumData &context);
// True when the record was taken (first pass: a position rule; second
// pass: a registered region, for each record the first pass took). device: the picture's rectangle on the page
// bitmap, right and bottom excluded.
bool AddImageRegion(const RECT &device, TEnumData &context);
void WriteBackgroundImage(bool cropPages, const RECT &cropRect, TEnumData &context);
void WriteImageDivs(TEnumData &context);

// Saves bitmap under baseName + ".png" or ".jpg" and returns that path;
// empty (nothing written) for a null bitmap. May change the bitmap (PNG).
std::string SaveImage(int32_t imageType, TBitmap *bitmap, const std::string &baseName,
                      const TEnumData &context);
// Distinct colours of a 24-bit bitmap's region, stopping at limit as
// CountColors does; 0 for other formats.
int32_t CountBitmapColors(TBitmap *bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                          int32_t limit = INT32_MAX);
bool IsBlankBitmap(TBitmap *bitmap);
