#pragma once
// Text layout of a page: the printer driver's text merged into the runs,
// runs tied to the page's hyperlinks, runs joined into lines, one position
// rule per line and one absolutely placed div per line.
#include <string>

#include "common/TextOutRecord.h"

struct TEnumData;

void MergeDriverText(TEnumData &context);
void BuildLines(TEnumData &context);
void WriteFontStyles(TEnumData &context);
void WriteTextDivs(TEnumData &context);
// One run's span (a line's first run leaves its span open).
std::string RunSpan(TEnumData &context, bool isFirst, TTextOut &run);
// The link target of a hyperlink entry as an attribute value, or empty when
// the run gets no link.
std::string LinkTarget(const TEnumData &context, int32_t linkIndex);
