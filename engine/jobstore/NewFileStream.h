#pragma once
// A file stream on a file that did not exist before: the name is taken by an
// exclusive create, which no other handle in this or another process can
// share or win at the same time. Its errors name the file and the system's
// reason.
#include "platform/vcl/Classes.h"
#include <memory>
#include <string>
#include <utility>

class TNewFileStream : public THandleStream {
public:
  // The new file, read and write, held exclusively; null when a file of that
  // name exists. Raises EFCreateError when the file cannot be made at all.
  static std::unique_ptr<TNewFileStream> TryCreate(const std::string &fileName);
  ~TNewFileStream() override;
  TNewFileStream(const TNewFileStream &) = delete;
  TNewFileStream &operator=(const TNewFileStream &) = delete;

protected:
  // Names the file and the system's reason.
  std::string WriteErrorText() const override;

private:
  TNewFileStream(HANDLE handle, std::string fileName)
      : THandleStream(handle), fileName_(std::move(fileName)) {}
  std::string fileName_;
};
