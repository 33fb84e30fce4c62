#pragma once
// Byte-level helpers of the GIF stream: single bytes, exact reads and text
// carried in data sub-blocks.
#include "platform/vcl/Classes.h"

// Bits needed to index N colours (0 for none, 1 for one or two).
int BitsForColors(int N);
void WriteByte(TStream &Stream, BYTE Value);
// The next byte, or 0 when none could be read.
BYTE ReadByte(TStream &Stream);
// Reads exactly Size bytes, else "Premature end of data".
void ReadCheck(TStream &Stream, void *Buffer, long long Size);
// Each line cut into sub-blocks of at most 255 bytes, then one zero byte.
void WriteStrings(TStream &Stream, TStrings &Strings);
// Sub-blocks up to a zero length (or the end of data), one line per block.
void ReadStrings(TStream &Stream, TStrings &Strings);
