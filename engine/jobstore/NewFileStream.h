#pragma once
// A file stream on a file that did not exist before: the name is taken by an
// exclusive create, which no other handle in this or another process can
// share or win at the same time.
#include "platform/vcl/Classes.h"
#include <memory>
#include <string>

class TNewFileStream : public THandleStream {
public:
  // The new file, read and write, held exclusively; null when a file of that
  // name exists. Raises EFCreateError when the file cannot be made at all.
  static std::unique_ptr<TNewFileStream> TryCreate(const std::string &fileName);
  ~TNewFileStream() override;
  TNewFileStream(const TNewFileStream &) = delete;
  TNewFileStream &operator=(const TNewFileStream &) = delete;

private:
  explicit TNewFileStream(HANDLE handle) : THandleStream(handle) {}
};
