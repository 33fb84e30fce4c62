#include "engine/gif/GIFWriter.h"

#include "platform/vcl/SysUtils.h"

#include <algorithm>
#include <cstring>

int TGIFStream::Read(void *, int) {
  throw Exception("Invalid stream operation");
}
int TGIFStream::Write(const void *, int) {
  throw Exception("Invalid stream operation");
}
long long TGIFStream::Seek(long long, int) {
  throw Exception("Invalid stream operation");
}

TGIFWriter::~TGIFWriter() {
  try {
    Finish();
  } catch (...) {
    // reported by Finish to callers that end normally
  }
}

int TGIFWriter::Write(const void *Buffer, int Count) {
  FPending = true;
  if (Count < 1)
    return Count;
  const BYTE *src = static_cast<const BYTE *>(Buffer);
  int left = Count;
  while (left > 0) {
    int n = std::min<int>(256 - FBufferCount, left);
    std::memcpy(FBuffer + FBufferCount, src, size_t(n));
    FBufferCount += n;
    src += n;
    left -= n;
    if (FBufferCount == 256)
      FlushBlock();
  }
  return Count;
}

void TGIFWriter::FlushBlock() {
  // An empty block would read as the terminator, so only data is flushed.
  if (FBufferCount > 1) {
    FBuffer[0] = BYTE(FBufferCount - 1);
    int count = FBufferCount;
    FBufferCount = 1;
    FPending = false;
    FStream.WriteBuffer(FBuffer, count);
    return;
  }
  FPending = false;
}

void TGIFWriter::Finish() {
  // A write that ended past a block boundary leaves bytes behind although the
  // boundary's flush cleared the flag, so what counts is the buffer itself.
  if (FPending || FBufferCount > 1)
    FlushBlock();
}
