// TStream and its handle, file, memory and string streams.
#include "platform/vcl/Classes.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads from bytes a stream holds in memory, at its position.
int ReadHeld(const void *data, size_t size, long long &position, void *buffer, int count) {
  // Reading at or past the end, at a negative position, or with a non-positive count gives 0 and
  // keeps the position. Otherwise it copies what remains, up to count. For example, size 10,
  // position 8 and count 5 copy 2 bytes.
  if (count <= 0 || position < 0 || position >= (long long)size)
    return 0;
  long long n = std::min<long long>(count, (long long)size - position);
  std::memcpy(buffer, static_cast<const char *>(data) + position, size_t(n));
  position += n;
  return int(n);
}

} // namespace

long long TStream::Size() {
  // Size seeks to the end and back, so it works for any stream whose Seek reports the position,
  // and the position is left where it was.
  long long position = Seek(0, soFromCurrent);
  long long size = Seek(0, soFromEnd);
  Seek(position, soFromBeginning);
  return size;
}

// The base stream ignores size changes.
void TStream::SetSize(long long newSize) {}

void TStream::ReadBuffer(void *buffer, int count) {
  // A zero count never calls Read, and any short read raises EReadError.
  if (count != 0 && Read(buffer, count) != count)
    throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void *buffer, int count) {
  // The message comes from WriteErrorText, which TFileStream fills with its file name and the
  // system error.
  if (count != 0 && Write(buffer, count) != count)
    throw EWriteError(WriteErrorText());
}

long long TStream::CopyFrom(TStream &source, long long count) {
  // A count of 0 means the whole source from its start, not from its current position.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  long long done = 0;
  // The buffer holds between 1 and 61440 bytes, so large copies go in chunks. A negative count
  // copies nothing and returns 0.
  std::vector<char> buffer(size_t(std::min<long long>(std::max<long long>(count, 1), 61440)));
  while (done < count) {
    int n = int(std::min<long long>(count - done, (long long)buffer.size()));
    // ReadBuffer and WriteBuffer raise on any short transfer, so the loop cannot spin on an
    // exhausted source.
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    done += n;
  }
  return done;
}

// ---- THandleStream ---------------------------------------------------------
int THandleStream::Read(void *buffer, int count) {
  int n = FileRead(handle_, buffer, count);
  // A negative result from the file layer is reported as zero bytes, which ReadBuffer turns into
  // an error.
  return n < 0 ? 0 : n;
}

int THandleStream::Write(const void *buffer, int count) {
  int n = FileWrite(handle_, buffer, count);
  return n < 0 ? 0 : n;
}

long long THandleStream::Seek(long long offset, int origin) {
  return FileSeek(handle_, offset, origin);
}

void THandleStream::SetSize(long long newSize) {
  // SetEndOfFile acts at the current position, so seeking first sets where the file ends. The
  // position stays at the new size.
  Seek(newSize, soFromBeginning);
  if (!SetEndOfFile(handle_))
    RaiseLastOSError();
}

// ---- TFileStream -------------------------------------------------------------
TFileStream::TFileStream(const std::string &fileName, unsigned mode)
    : THandleStream(INVALID_HANDLE_VALUE), fileName_(fileName) {
  // Every bit of fmCreate must be present. Only the bits of mode within 0xF0 are passed to
  // FileCreate.
  if ((mode & fmCreate) == fmCreate) {
    handle_ = FileCreate(fileName, mode & 0xF0);
    if (handle_ == INVALID_HANDLE_VALUE)
      throw EFCreateError("Cannot create file \"" + fileName + "\". " +
                          SysErrorMessage(GetLastError()));
  } else {
    handle_ = FileOpen(fileName, mode);
    if (handle_ == INVALID_HANDLE_VALUE)
      throw EFOpenError("Cannot open file " + fileName);
  }
}

std::string TFileStream::WriteErrorText() const {
  return "Cannot write file \"" + fileName_ + "\". " + SysErrorMessage(GetLastError());
}

TFileStream::~TFileStream() {
  // The constructor throws whenever it has no handle, so this check matters only for a stream
  // whose handle was cleared later.
  if (handle_ != INVALID_HANDLE_VALUE)
    FileClose(handle_);
}

// ---- memory streams -----------------------------------------------------------
int TCustomMemoryStream::Read(void *buffer, int count) {
  return ReadHeld(data_.data(), data_.size(), position_, buffer, count);
}

// Positions are not clamped here. Seeking past the end is allowed, and an unknown origin leaves
// the position unchanged.
long long TCustomMemoryStream::Seek(long long offset, int origin) {
  switch (origin) {
  case soFromBeginning:
    position_ = offset;
    break;
  case soFromCurrent:
    position_ += offset;
    break;
  case soFromEnd:
    position_ = (long long)data_.size() + offset;
    break;
  default:
    break;
  }
  return position_;
}

void TCustomMemoryStream::SaveToStream(TStream &stream) {
  if (!data_.empty())
    stream.WriteBuffer(data_.data(), int(data_.size()));
}

void TCustomMemoryStream::SaveToFile(const std::string &fileName) {
  // The file is closed when it goes out of scope, also when writing raises.
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

void TMemoryStream::Clear() {
  data_.clear();
  // shrink_to_fit asks to release the storage as well, not just to empty it.
  data_.shrink_to_fit();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream &stream) {
  // Loading always takes the whole source from its start. SetSize pulls this stream's position
  // back only if it lies past the new size.
  stream.SetPosition(0);
  long long size = stream.Size();
  SetSize(size);
  if (size != 0)
    stream.ReadBuffer(data_.data(), int(size));
}

void TMemoryStream::LoadFromFile(const std::string &fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SetSize(long long newSize) {
  // The cap keeps int(data_.size()) in SaveToStream and LoadFromStream in range. A failed
  // allocation is reported as the same EStreamError.
  if (newSize < 0 || newSize > 0x7FFFFFFF)
    throw EStreamError("Out of memory while expanding memory stream");
  try {
    data_.resize(size_t(newSize));
  } catch (const std::bad_alloc &) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
  if (position_ > newSize)
    position_ = newSize;
}

int TMemoryStream::Write(const void *buffer, int count) {
  if (count <= 0 || position_ < 0)
    return 0;
  long long end = position_ + count;
  // Writing past the end grows the data through SetSize, so a write that would pass the size cap
  // raises.
  if (end > (long long)data_.size())
    SetSize(end);
  std::memcpy(data_.data() + position_, buffer, size_t(count));
  position_ = end;
  return count;
}

// ---- TStringStream -------------------------------------------------------------
int TStringStream::Read(void *buffer, int count) {
  return ReadHeld(data_.data(), data_.size(), position_, buffer, count);
}

int TStringStream::Write(const void *buffer, int count) {
  if (count <= 0 || position_ < 0)
    return 0;
  // Unlike TMemoryStream, the text grows without a size cap.
  if (position_ + count > (long long)data_.size())
    data_.resize(size_t(position_ + count));
  std::memcpy(data_.data() + position_, buffer, size_t(count));
  position_ += count;
  return count;
}

long long TStringStream::Seek(long long offset, int origin) {
  long long base = origin == soFromCurrent ? position_
                   : origin == soFromEnd   ? (long long)data_.size()
                                           : 0;
  // The position is clamped to [0, size], and an unknown origin counts from 0. For example, with
  // size 5, Seek(10, soFromBeginning) gives 5.
  position_ = std::clamp<long long>(base + offset, 0, (long long)data_.size());
  return position_;
}

void TStringStream::SetSize(long long newSize) {
  data_.resize(size_t(std::max<long long>(newSize, 0)));
  position_ = std::min<long long>(position_, (long long)data_.size());
}

std::string TStringStream::ReadString(int count) {
  // A negative count gives an empty string. The result is cut to the bytes actually read, so count
  // 10 with 4 bytes left returns 4 characters.
  std::string out(size_t(std::max(count, 0)), '\0');
  out.resize(size_t(Read(out.data(), count)));
  return out;
}

void TStringStream::WriteString(const std::string &text) {
  Write(text.data(), int(text.size()));
}
