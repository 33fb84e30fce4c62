/*
 * Maps error codes to fixed English system texts by a linear search of one table, and copies a
 * text with CRLF appended into the caller's buffer. ErrorWithText builds on this to give a text
 * together with its number. Texts are written only into a buffer the caller supplies.
 */
#include "platform/base/WinMessage.h"

#include <cstring>

namespace {

// Pairs an error code constant with the text FormatMessageA returns for it.
struct MessageText {
  DWORD code;
  const char *text;
};

// Codes not listed here have no text, and looking one up fails with ERROR_MR_MID_NOT_FOUND.
constexpr MessageText kTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION, "The process cannot access the file because another process has "
                           "locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_INVALID_LEVEL, "The system call level is not correct."},
    {ERROR_NEGATIVE_SEEK,
     "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_BADKEY, "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_KEY_DELETED,
     "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_NO_SUCH_PRIVILEGE, "A specified privilege does not exist."},
    {ERROR_NONE_MAPPED, "No mapping between account names and security IDs was done."},
    {ERROR_INVALID_ACL, "The access control list (ACL) structure is invalid."},
    {ERROR_INVALID_SECURITY_DESCR, "The security descriptor structure is invalid."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
    {ERROR_CLIPBOARD_NOT_OPEN, "Thread does not have a clipboard open."},
    {ERROR_INVALID_THREAD_ID, "Invalid thread identifier."},
    {ERROR_PRINTER_DRIVER_ALREADY_INSTALLED, "The specified printer driver is already installed."},
    {ERROR_UNKNOWN_PORT, "The specified port is unknown."},
    {ERROR_UNKNOWN_PRINTER_DRIVER, "The printer driver is unknown."},
    {ERROR_INVALID_PRINTER_NAME, "The printer name is invalid."},
    {ERROR_PRINTER_ALREADY_EXISTS, "The printer already exists."},
    {ERROR_INVALID_PRINTER_COMMAND, "The printer command is invalid."},
    {ERROR_INVALID_DATATYPE, "The specified datatype is invalid."},
    {ERROR_INVALID_ENVIRONMENT, "The environment specified is invalid."},
    {ERROR_INVALID_PRINTER_STATE, "The printer state is invalid."},
    {ERROR_UNKNOWN_PRINT_MONITOR, "The specified print monitor is unknown."},
    {ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED,
     "The specified print processor has already been installed."},
};

// Returns the first match in table order, or null.
const char *TextOf(DWORD code) {
  for (const MessageText &m : kTexts)
    if (m.code == code)
      return m.text;
  return nullptr;
}

} // namespace

// Source, language and arguments are unnamed and unused; only FORMAT_MESSAGE_FROM_SYSTEM selects a
// text.
DWORD FormatMessageA(DWORD flags, const void *, DWORD messageId, DWORD, char *buffer, DWORD size,
                     void *) {
  const char *text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? TextOf(messageId) : nullptr;
  if (!text) {
    // Without FORMAT_MESSAGE_FROM_SYSTEM the call is malformed (ERROR_INVALID_PARAMETER); with it,
    // the code simply has no text.
    SetLastError((flags & FORMAT_MESSAGE_FROM_SYSTEM) ? ERROR_MR_MID_NOT_FOUND
                                                      : ERROR_INVALID_PARAMETER);
    return 0;
  }
  // length counts the text plus CRLF; "Access is denied." gives 17 + 2 = 19.
  const std::size_t length = std::strlen(text) + 2;
  // Room for the terminator is needed as well, so that text needs size 20. A null buffer fails
  // with the same error.
  if (!buffer || length + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Copies the text without its terminator, since the CRLF follows it.
  std::memcpy(buffer, text, length - 2);
  // Copies CRLF and its terminating NUL together, three bytes in all.
  std::memcpy(buffer + length - 2, "\r\n", 3);
  // Returns 19 in that example: the CRLF is counted and the terminator is not.
  return DWORD(length);
}

// Gives the text followed by the code, for example "Access is denied. (error 5)"; a code without a
// text gives just "error 9999".
std::string ql::ErrorWithText(DWORD code) {
  // 512 bytes hold the longest text with its CRLF and terminator.
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  // Drops the CRLF. After a failed lookup n is 0, so the buffer is never read.
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
    --n;
  const std::string number = "error " + std::to_string(code);
  // The parenthesised number is added only when a text was found.
  return n ? std::string(text, n) + " (" + number + ")" : number;
}
