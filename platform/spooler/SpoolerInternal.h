#pragma once
// Shared pieces of the spooler: printer records in the registry, the
// spooler's folders, and packing records into caller buffers.
#include "platform/registry/RegistryStore.h"
#include "platform/registry/WinRegistry.h"
#include "platform/spooler/WinSpool.h"

#include <cstring>
#include <string>
#include <vector>

namespace ql::spool {

inline constexpr const char *kPrintKey = "SYSTEM\\CurrentControlSet\\Control\\Print";

struct PrinterConfig {
  std::string name, port, driver, processor, datatype, comment, location, share, spoolDirectory;
  DWORD attributes = 0;
  DWORD priority = 1;
};

bool IsWin9x();
// The caller's account name, as jobs record it.
std::string CurrentIdentityName();
// "Windows 4.0" on 95/98/Me, else "Windows NT x86".
std::string DefaultEnvironment();
// Folders as Windows text with a trailing backslash; made when missing.
std::string DriverFolder();
std::string ProcessorFolder();
std::string DefaultSpoolFolder();

// The printer a printer DC prints to; empty for another DC.
std::string PrinterNameOfDc(HDC dc);
// The stored spelling of an existing printer's name; empty when none.
std::string FindPrinter(const std::string &name);
bool ReadPrinter(const std::string &name, PrinterConfig &config);
std::vector<PrinterConfig> AllPrinters();

std::string RegString(HKEY key, const char *name);
DWORD RegDword(HKEY key, const char *name, DWORD fallback = 0);
LONG RegPutString(HKEY key, const char *name, const std::string &value);
LONG RegPutDword(HKEY key, const char *name, DWORD value);

// Fills caller buffers the way the spooler does: fixed records from the
// front, their strings packed from the back. Measure first, then write.
class BufferPacker {
public:
  BufferPacker(LPBYTE buffer, DWORD size) : buffer_(buffer), tail_(size) {}
  static DWORD Needed(size_t records, size_t recordSize, const std::vector<std::string> &texts) {
    size_t n = records * recordSize;
    for (const auto &t : texts)
      n += t.size() + 1;
    return DWORD(n);
  }
  LPSTR Put(const std::string &text) {
    tail_ -= DWORD(text.size() + 1);
    std::memcpy(buffer_ + tail_, text.c_str(), text.size() + 1);
    return reinterpret_cast<LPSTR>(buffer_ + tail_);
  }

private:
  LPBYTE buffer_;
  DWORD tail_;
};

} // namespace ql::spool
