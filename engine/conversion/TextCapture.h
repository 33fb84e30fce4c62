#pragma once
// Text capture: while a page's metafile is played, its text records become
// positioned text runs of the page (not drawn) or, when a browser could not
// show them as they were printed, are drawn and kept as alternative text.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/WinGdiTypes.h"

struct TEnumData;
struct ENHMETARECORD;
struct HANDLETABLE;

void HandleExtTextOutA(const ENHMETARECORD *record, HDC dc, HANDLETABLE *table, int handleCount,
                       TEnumData &context);
void HandleExtTextOutW(const ENHMETARECORD *record, HDC dc, HANDLETABLE *table, int handleCount,
                       TEnumData &context);
void HandleSmallTextOut(const ENHMETARECORD *record, HDC dc, HANDLETABLE *table, int handleCount,
                        TEnumData &context);

// True when the text is taken as a run (first pass) or would be (second
// pass); false when the record must be drawn. x, y: the reference point in
// logical units; clip: all -1 for none; dx: advances, possibly empty.
bool AddTextRun(HDC dc, int32_t x, int32_t y, std::string text, RECT clip,
                const std::vector<int32_t> &dx, bool isWide, TEnumData &context);

void SetMeasureFont(HDC dc, TEnumData &context);
bool MeasureText(HDC dc, const std::string &text, SIZE &size, TEnumData &context,
                 const std::vector<int32_t> &dx);
void ApplyTextAlign(HDC dc, SIZE size, int32_t &x, int32_t &y);
bool ClipText(HDC dc, std::string &text, SIZE &size, TEnumData &context,
              const std::vector<int32_t> &dx, RECT clip, int32_t x, int32_t y);
void LogicalToPagePoint(HDC dc, POINT &point, TEnumData &context);
