/*
 * Byte-level reading and writing for the GIF stream: single bytes, exact-length reads that raise
 * on short data, and text carried in length-prefixed data sub-blocks that end with a zero byte. A
 * line longer than 255 bytes is written as several sub-blocks, and ReadStrings reads each
 * sub-block back as a line of its own.
 */
#include "engine/gif/GIFStreamHelpers.h"

#include "engine/gif/GIFException.h"
#include "platform/vcl/Classes.h"

#include <algorithm>

int BitsForColors(int N) {
  if (N <= 0)
    return 0;
  if (N <= 2)
    return 1;
  int bits = 1;
  // Example: N=5 gives 2<5, then 4<5, then 8>=5, so 3 bits.
  while ((1 << bits) < N)
    ++bits;
  return bits;
}

void WriteByte(TStream &Stream, BYTE Value) {
  Stream.WriteBuffer(&Value, 1);
}

BYTE ReadByte(TStream &Stream) {
  BYTE value = 0;
  if (Stream.Read(&value, 1) != 1)
    return 0;
  return value;
}

void ReadCheck(TStream &Stream, void *Buffer, long long Size) {
  if (Size <= 0)
    return;
  if (Stream.Read(Buffer, int(Size)) != Size)
    GIFError("Premature end of data");
}

void WriteStrings(TStream &Stream, TStrings &Strings) {
  for (int i = 0; i < Strings.Count(); ++i) {
    std::string line = Strings[i];
    size_t pos = 0;
    while (pos < line.size()) {
      size_t n = std::min<size_t>(255, line.size() - pos);
      WriteByte(Stream, BYTE(n));
      Stream.WriteBuffer(line.data() + pos, int(n));
      pos += n;
    }
  }
  WriteByte(Stream, 0);
}

void ReadStrings(TStream &Stream, TStrings &Strings) {
  Strings.Clear();
  for (;;) {
    BYTE length = 0;
    if (Stream.Read(&length, 1) != 1 || length == 0)
      return;
    std::string block(length, '\0');
    ReadCheck(Stream, block.data(), length);
    Strings.Add(block);
  }
}
