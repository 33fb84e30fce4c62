// Registry store files and imported registry files, and INI files: any
// bytes parse without fault, and what is written back reads back the same.
#include "platform/fs/IniDocument.h"
#include "platform/registry/RegistryStore.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  ql::reg::Store first;
  first.Parse(text);
  std::string once = first.Serialise();
  ql::reg::Store second;
  second.Parse(once);
  if (second.Serialise() != once)
    __builtin_trap();
  ql::IniDocument ini;
  ini.Parse(text);
  for (const auto &section : ini.Sections())
    for (const auto &key : ini.Keys(section))
      (void)ini.Read(section, key, "");
  (void)ini.Text();
  return 0;
}
