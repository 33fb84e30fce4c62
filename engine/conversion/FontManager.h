#pragma once
// Font classes of one page: each line's first run (the base) sets the
// line's font in full, the other runs get a class only for what differs
// from it, and equal differences share one class.
#include <cstdint>
#include <string>
#include <vector>

#include "common/TextOutRecord.h"

struct TEnumData;

class TFontManager {
public:
  TFontManager();

  void ResetBaseFont();
  // Class name of a run's font ("ft" + index + "p" + page), or empty when
  // a run that is not a base differs from the base in nothing.
  std::string GetFontClass(bool isBase, const TFontDescriptor &font);
  // Style rule of class index, or empty for an index outside the table.
  std::string WriteFontStyle(int32_t index) const;

  bool Matches(const TFontDescriptor &d, const TFontDescriptor &e) const;
  void Add(const TFontDescriptor &d);

  TFontDescriptor Base;
  std::vector<TFontDescriptor> Classes;
  int32_t ClassCount = 0;
  int32_t Page = 0;
};

// The descriptor of a run, its face mapped by the context's font mapper.
TFontDescriptor RunFontDescriptor(const TTextOut &run, const TEnumData &context);
