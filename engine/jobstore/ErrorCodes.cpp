/*
 * Maps result codes to message texts and hands them to callers in other languages. ErrorText picks
 * a text by code, builds the internal-error texts around the support address, and cuts every text
 * to 255 characters; the one-argument form passes the build's SupportAddress. GetErrorString runs
 * ErrorText inside GuardExport and copies the result into the caller's buffer behind a one-byte
 * length.
 */
#include "engine/jobstore/ErrorCodes.h"
#include "common/BuildSettings.h"
#include "engine/jobstore/ExportGuard.h"
#include <cstring>

namespace {

std::string InternalErrorText(const char *what, const std::string &supportAddress) {
  // what goes straight before "error", so a non-empty value must end with a space: "memory " reads
  // as "memory error", and an empty one gives the plain internal-error text.
  return std::string("An internal Quenlith ") + what + "error occured. Please contact " +
         supportAddress + " for further assistance.";
}

} // namespace

std::string ErrorText(TResultCode code, const std::string &supportAddress) {
  // Any code the switch does not name, such as ERR_PRINT_FAILED or -1, keeps this text.
  std::string text = "Unknown error-code.";
  switch (code) {
  case ERR_NONE:
    text = "No error occured.";
    break;
  case ERR_NO_CALLBACK:
    text = "No supplied callback. Your method call must provide an address to a user defined "
           "callback function.";
    break;
  case ERR_THREAD_TIMEOUT:
    text = "Timed-out waiting for a conversion thread to become available. Try setting your "
           "time-out to a larger value.";
    break;
  case ERR_CONVERSION_TIMEOUT:
    text = "Timed out waiting for the conversion thread to complete. Try setting your time-out "
           "to a larger value.";
    break;
  case ERR_FILE_NOT_FOUND:
    text = "The file you are trying to access does not exist. Try re-checking the filename.";
    break;
  case ERR_FILE_LOCKED:
    text = "The file you are trying to access is currently locked (being accessed) by another "
           "process. Make sure your application or some other process is not trying to access "
           "this file.";
    break;
  case ERR_WRITE_FAILED:
    text = "Quenlith failed to write a file to disk.";
    break;
  case ERR_BAD_PAGE_NAME:
    text = "The web page file name or extension is not a plain name: it holds a path separator, "
           "a drive colon or a control character, or it is \".\" or \"..\". Nothing was "
           "converted.";
    break;
  case ERR_FILE_TOO_LARGE:
    text = "The file you are trying to convert is too large. Try re-printing the document at a "
           "smaller paper size.";
    break;
  case ERR_INTERNAL_LIST:
  case ERR_INTERNAL_METAFILE:
    text = InternalErrorText("", supportAddress);
    break;
  case ERR_INTERNAL_MEMORY:
    text = InternalErrorText("memory ", supportAddress);
    break;
  case ERR_EXCEPTION:
    text = "An internal software exception occured.  Unknown cause.";
    break;
  default:
    break;
  }
  // The cut keeps the length within the one byte that GetErrorString stores in front, so the text
  // and that byte fill at most 256 bytes.
  if (text.size() > 255)
    text.resize(255);
  return text;
}

std::string ErrorText(TResultCode code) {
  return ErrorText(code, SupportAddress);
}

extern "C" void WINAPI GetErrorString(unsigned char *buffer, std::int16_t code) {
  if (buffer == nullptr)
    return;
  std::string text;
  if (!GuardExport([&] { text = ErrorText(code); }))
    text = ErrorText(-1);
  buffer[0] = static_cast<unsigned char>(text.size());
  std::memcpy(buffer + 1, text.data(), text.size());
}
