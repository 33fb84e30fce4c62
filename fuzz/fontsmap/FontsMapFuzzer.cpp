// A mapping file of any contents, then every mapped face written as a
// style rule: no overflow, and no markup or rule end reaches the rule.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/conversion/FontManager.h"
#include "engine/conversion/FontMapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string contents(reinterpret_cast<const char *>(data), size);
  TFontMapper mapper;
  mapper.ApplyMappingText(contents);
  TFontManager fonts;
  fonts.Page = 1;
  for (const TDefinedMapping &m : mapper.Mappings()) {
    for (uint8_t family : {0x00, 0x10, 0x20, 0x30, 0x40}) {
      TTextOut run;
      run.Face = m.Name;
      run.PitchAndFamily = family;
      TFontDescriptor d;
      d.Family = run.Face;
      d = mapper.MapFont(run, d);
      fonts.ResetBaseFont();
      fonts.GetFontClass(true, d);
    }
  }
  for (int32_t i = 0; i < fonts.ClassCount; ++i) {
    const std::string rule = fonts.WriteFontStyle(i);
    const std::string inner = rule.substr(rule.find('{') + 1, rule.size() - rule.find('{') - 2);
    if (inner.find_first_of("{}<>") != std::string::npos)
      std::abort();
  }
  return 0;
}
