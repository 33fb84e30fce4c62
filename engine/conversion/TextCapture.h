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
// The browser-width test of a run: the advances (logical units) in device
// pixels against width, the run's width in its own font in device pixels;
// true when they differ by at most kernPercentage percent of the advances.
bool SpacingFits(HDC dc, int64_t advances, int64_t width, int32_t kernPercentage);
// Moves the reference point's x (logical units) to the left edge of the text.
void ApplyTextAlign(HDC dc, SIZE size, int32_t &x);
// Device pixels from the reference point up to the top of the text's cell:
// the ascent for baseline alignment, the height for bottom alignment.
int32_t CellTopOffset(HDC dc, int32_t deviceHeight);
// Cuts the text to what lies inside the record's clip rectangle (logical
// units, all -1 for none) and the DC's clipping region; false when none of
// it shows. cell: the text's top-left corner in device pixels; size is the
// logical size of what is kept.
bool ClipText(HDC dc, std::string &text, SIZE &size, TEnumData &context,
              const std::vector<int32_t> &dx, RECT clip, POINT cell);
