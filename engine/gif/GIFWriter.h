#pragma once
// A write-only stream that packs what is written into GIF data sub-blocks
// (a length byte and up to 255 data bytes) on a target stream.
#include "platform/vcl/Classes.h"

class TGIFStream : public TStream {
public:
  explicit TGIFStream(TStream &Stream) : FStream(Stream) {}

  int Read(void *Buffer, int Count) override;
  int Write(const void *Buffer, int Count) override;
  long long Seek(long long Offset, int Origin) override;

  TNotifyEvent OnProgress;
  void Progress(TObject *Sender) {
    if (OnProgress)
      OnProgress(Sender);
  }

protected:
  TStream &FStream;
  BYTE FBuffer[256] = {};
  int FBufferCount = 1;
};

class TGIFWriter : public TGIFStream {
public:
  using TGIFStream::TGIFStream;
  // Destruction cannot report a failed write, so callers end with Finish.
  ~TGIFWriter() override;

  int Write(const void *Buffer, int Count) override;
  // One byte, as Write(&Value, 1) does.
  void WriteByte(BYTE Value) {
    FPending = true;
    FBuffer[FBufferCount++] = Value;
    if (FBufferCount == 256)
      FlushBlock();
  }
  void FlushBlock();
  // Writes the pending, partly filled block.
  void Finish();

private:
  bool FPending = false;
};
