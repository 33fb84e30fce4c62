// System message texts of the error numbers this platform returns.
#include "platform/base/WinError.h"
#include "platform/base/WinMemory.h"
#include "platform/base/WinMessageText.h"

#include <cstring>
#include <string>

namespace {

// One entry per supported error number, with its system text.
struct MessageText {
  DWORD id;
  const char *text;
};

// Searched linearly. An id that is absent here has no text, and FormatMessageA reports
// ERROR_MR_MID_NOT_FOUND for it.
constexpr MessageText kTexts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough storage is available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough storage is available to complete this operation."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the "
         "file."},
    {38, "Reached the end of the file."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {124, "The system call level is not correct."},
    {131, "An attempt was made to move the file pointer before the beginning of the file."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {183, "Cannot create a file when that file already exists."},
    {203, "The system could not find the environment option that was entered."},
    {206, "The filename or extension is too long."},
    {223, "The file size exceeds the limit allowed and cannot be saved."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {1004, "Invalid flags."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {1313, "A specified privilege does not exist."},
    {1332, "No mapping between account names and security IDs was done."},
    {1336, "The access control list (ACL) structure is invalid."},
    {1338, "The security descriptor structure is invalid."},
    {1400, "Invalid window handle."},
    {1411, "Class does not exist."},
    {1418, "Thread does not have a clipboard open."},
    {1444, "Invalid thread identifier."},
    {1795, "The specified printer driver is already installed."},
    {1796, "The specified port is unknown."},
    {1797, "The printer driver is unknown."},
    {1798, "The print processor is unknown."},
    {1801, "The printer name is invalid."},
    {1802, "The printer already exists."},
    {1803, "The printer command is invalid."},
    {1804, "The specified datatype is invalid."},
    {1805, "The environment specified is invalid."},
    {1906, "The state of the printer is invalid."},
    {3000, "The specified print monitor is unknown."},
    {3005, "The specified print processor has already been installed."},
};

// Returns the first entry whose id matches, or null; the order of the table is not relied on.
const char *TextOf(DWORD id) {
  for (const auto &entry : kTexts)
    if (entry.id == id)
      return entry.text;
  return nullptr;
}

} // namespace

// Only system messages are served. Source, languageId and arguments are ignored, and the texts
// hold no inserts to expand.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, void *arguments) {
  // A null buffer fails in both modes, since with FORMAT_MESSAGE_ALLOCATE_BUFFER it holds the
  // address that receives the block.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The lookup happens before any buffer is touched, so an unknown id leaves the caller's buffer
  // unchanged.
  const char *found = TextOf(messageId);
  if (!found) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  // Every text gets a trailing CRLF; for example, id 5 gives "Access is denied.\r\n", 19
  // characters.
  std::string text = std::string(found) + "\r\n";
  // With allocation, the block holds the text plus terminator, or size bytes when size is larger.
  // Id 5 with size 0 allocates 20 bytes, and the block is freed with LocalFree.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // size is then the least number of characters to allocate.
    SIZE_T bytes = text.size() + 1 > size ? text.size() + 1 : size;
    auto *block = static_cast<char *>(LocalAlloc(LMEM_FIXED, bytes));
    // LocalAlloc has already set ERROR_NOT_ENOUGH_MEMORY.
    if (!block)
      return 0;
    std::memcpy(block, text.c_str(), text.size() + 1);
    *reinterpret_cast<LPSTR *>(buffer) = block;
    return DWORD(text.size());
  }
  // The caller's buffer must hold the terminator too: id 5 needs size 20, and size 19 fails.
  if (text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  // The count includes the CRLF but not the terminator, which is 19 for id 5.
  return DWORD(text.size());
}

// Gives the text followed by the number, for example "Access is denied. (error 5)". A code without
// a text gives only "error 9999".
std::string ql::ErrorWithText(DWORD code) {
  // 512 bytes hold the longest text with its CRLF and terminator.
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  // Strips the CRLF that every text ends with. After a failed lookup n is 0, so the buffer is
  // never read.
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
    --n;
  const std::string number = "error " + std::to_string(code);
  return n ? std::string(text, n) + " (" + number + ")" : number;
}
