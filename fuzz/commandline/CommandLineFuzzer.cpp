// Verb commands from the registry and the dropped-file blocks handed to
// context-menu handlers: any bytes split, expand and read without fault; a
// quoted argument splits back unchanged; a value put into a command never
// becomes more than the argument it stands in.
#include "platform/base/WinMemory.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellObjects.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const size_t cut = text.find('\n');
  const std::string command = text.substr(0, cut);
  const std::string value = cut == std::string::npos ? "" : text.substr(cut + 1);

  const auto arguments = ql::SplitCommandLine(command);
  if (value.find('\0') == std::string::npos &&
      ql::SplitCommandLine(ql::QuoteArgument(value)) != std::vector<std::string>{value})
    __builtin_trap();
  if (std::find(arguments.begin(), arguments.end(), "%*") == arguments.end()) {
    const auto expanded = ql::ExpandVerbCommand(command, value, {value, value});
    if (expanded.size() != arguments.size() && expanded.size() != arguments.size() + 1)
      __builtin_trap();
  }

  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block && size) {
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
  }
  const UINT count = DragQueryFileA(block, 0xFFFFFFFFu, nullptr, 0);
  char name[64];
  for (UINT i = 0; i < count && i < 16; ++i)
    DragQueryFileA(block, i, name, sizeof name);
  GlobalFree(block);
  return 0;
}
