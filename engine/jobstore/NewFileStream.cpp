/*
 * Makes a file only when its name is free, by a create with CREATE_NEW and no sharing, and wraps
 * the handle in a stream whose destructor closes it. A taken name gives null; any other failure
 * raises EFCreateError, naming the file and the system's message.
 */
#include "engine/jobstore/NewFileStream.h"
#include "platform/fs/WinFiles.h"
#include "platform/vcl/SysUtils.h"

std::unique_ptr<TNewFileStream> TNewFileStream::TryCreate(const std::string &fileName) {
  HANDLE handle = CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE)
    return std::unique_ptr<TNewFileStream>(new TNewFileStream(handle, fileName));
  // A file that another handle holds may have been made by this very call.
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
      error == ERROR_SHARING_VIOLATION)
    return nullptr;
  throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(error));
}

std::string TNewFileStream::WriteErrorText() const {
  // The reason comes from GetLastError at the moment of this call, so this text must be built
  // right after the failed write, before any other system call.
  return "Cannot write file \"" + fileName_ + "\". " + SysErrorMessage(GetLastError());
}

TNewFileStream::~TNewFileStream() {
  if (handle_ != INVALID_HANDLE_VALUE)
    CloseHandle(handle_);
}
