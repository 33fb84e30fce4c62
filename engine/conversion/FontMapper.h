#pragma once
// Maps the face names of a printed page to font-family lists that browsers
// on other systems find, from a built-in table that the optional mapping
// file "fonts.map" of the product folder overrides line by line.
#include <string>
#include <vector>

#include "common/TextOutRecord.h"

struct TDefinedMapping {
  std::string Name;  // generic family or face name; empty for the default
  std::string Value; // font-family list as written after "font-family:"
};

class TFontMapper {
public:
  // The built-in table only.
  TFontMapper();
  // The built-in table, then "fonts.map" of rootFolder (the product folder,
  // ending in a backslash) when that file exists.
  explicit TFontMapper(const std::string &rootFolder);

  // Built-in table, then the mapping file at path when it exists. An error
  // opening or reading an existing file is raised.
  void LoadFontMappings(const std::string &path);
  // Applies the lines of a mapping file; line 0 is a title.
  void ApplyMappingLines(const std::vector<std::string> &lines);
  // Applies a mapping file's contents (lines end in CR LF, LF or CR).
  void ApplyMappingText(const std::string &contents);

  // The descriptor's Family holds the run's face on entry; Family and
  // Generic are replaced by the mapped list and generic families.
  TFontDescriptor MapFont(const TTextOut &run, TFontDescriptor descriptor) const;

  const std::vector<TDefinedMapping> &Mappings() const { return FMappings; }

private:
  void SetBuiltIns();
  std::vector<TDefinedMapping> FMappings;
};

// Removes one leading and one trailing double quote from text of 2 or more.
std::string Unquote(std::string s);
// The generic family names by kind (1 serif .. 5 monospace); empty for 0.
const char *GenericFamilyName(int kind);
