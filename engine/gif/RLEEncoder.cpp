/*
 * Encodes the pixels for GIF as runs of one pixel without building a string table: it counts the
 * codes written so it knows when the decoder widens its codes or clears its table. EncodePixels
 * cuts the pixels into runs. EmitRun sends each run as pixel codes, as repeats of the longest run
 * the table holds, or after a clear as growing runs, whichever takes fewer codes. Every code goes
 * through WritePlain, which keeps those counters in step.
 */
#include "engine/gif/GIFEncoder.h"

// Runs are written with codes that a decoder's own table gives them: right
// after a clear, the pixel followed by codes FirstCode, FirstCode + 1, ...
// reads back as runs of 1, 2, 3, ... pixels, each code being the one the
// decoder is about to assign. The coder only counts what the decoder holds.

void TRLEEncoder::ResetCodes() {
  WidenAt = WidenAtStart;
  ClearAt = ClearAtStart;
  CodesWritten = 0;
  TableRunLength = 0;
  TGIFEncoder::ResetCodes();
  CodeWidth = InitialCodeWidth;
}

void TRLEEncoder::WritePlain(int Code) {
  ClearPending = false;
  WriteCode(Code);
  ++CodesWritten;
  // The next widening comes 2^(old width) codes later: moving to 9 bits adds 256 to WidenAt.
  if (CodesWritten == WidenAt) {
    ++CodeWidth;
    WidenAt += 1 << (CodeWidth - 1);
  }
  if (CodesWritten == ClearAt)
    ResetCodes();
}

void TRLEEncoder::WriteClear() {
  ResetCodes();
}

void TRLEEncoder::RestoreClearAt() {
  ClearAt = ClearAtStart;
  if (CodesWritten >= ClearAt)
    ResetCodes();
}

int TRLEEncoder::CodesForRun(int N, int M) {
  if (N <= 0 || M <= 0)
    return 0;
  // Each cycle of runs 1..M covers M(M+1)/2 pixels in M codes; the rest needs the least n with
  // n(n+1)/2 >= rest. For N=10 and M=3 that is 3 codes for 6 pixels, then runs 1, 2, 1 for the
  // last 4, so 6 codes.
  long long triangle = (long long)M * (M + 1) / 2;
  long long codes = (N / triangle) * M;
  long long rest = N % triangle;
  if (rest > 0) {
    long long target = 2 * rest;
    // integer square root by Newton's method, then single steps
    long long x = target;
    long long y = (x + 1) / 2;
    while (y < x) {
      x = y;
      y = (x + target / x) / 2;
    }
    long long n = x;
    while (n * (n + 1) < target)
      ++n;
    while (n > 0 && (n - 1) * n >= target)
      --n;
    codes += n;
  }
  return int(codes);
}

void TRLEEncoder::EmitRun(int N) {
  if (N == 1) {
    WritePlain(RunPixel);
    return;
  }
  if (ClearPending) {
    EmitRunAfterClear(N);
    return;
  }
  if (TableRunLength < 2 || TablePixel != RunPixel) {
    EmitRunByRepeat(N);
    return;
  }
  EmitRunFromTable(N);
}

void TRLEEncoder::EmitRunAfterClear(int N) {
  ClearAt = MaxRunCodes;
  TablePixel = RunPixel;
  int left = N;
  int k = 1;
  while (k <= left) {
    WritePlain(RunCode(k));
    left -= k;
    if (ClearPending) {
      k = 1; // the table was cleared under us; TableRunLength is 0 again
      continue;
    }
    TableRunLength = k;
    ++k;
  }
  if (left > 0) {
    WritePlain(RunCode(left));
    if (!ClearPending)
      ++TableRunLength;
  }
  RestoreClearAt();
}

void TRLEEncoder::EmitRunByRepeat(int N) {
  // A clear and rebuilding costs 1 + CodesForRun codes, so N=10 takes 5 codes instead of 10 pixel
  // codes, while N=3 stays plain at 3.
  if (1 + CodesForRun(N, MaxRunCodes) < N) {
    WriteClear();
    EmitRunAfterClear(N);
    return;
  }
  for (int i = 0; i < N; ++i)
    WritePlain(RunPixel);
}

void TRLEEncoder::EmitRunFromTable(int N) {
  int t = TableRunLength;
  int repeats = N / t;
  int leftover = N % t;
  int leftoverCost = leftover > 0 ? 1 : 0;
  // Repeats past MaxRunCodes would reset the table mid-run, so they are capped and the rest is
  // priced as a clear plus rebuilding.
  if (CodesWritten + repeats + leftoverCost > MaxRunCodes) {
    repeats = MaxRunCodes - CodesWritten;
    leftover = N - repeats * t;
    leftoverCost = 1 + CodesForRun(leftover, MaxRunCodes);
  }
  if (1 + CodesForRun(N, MaxRunCodes) < repeats + leftoverCost) {
    WriteClear();
    EmitRunAfterClear(N);
    return;
  }
  ClearAt = MaxRunCodes;
  for (int i = 0; i < repeats; ++i)
    WritePlain(RunCode(t));
  if (leftover > 0) {
    if (ClearPending)
      EmitRunAfterClear(leftover);
    else
      WritePlain(RunCode(leftover));
  }
  RestoreClearAt();
}

void TRLEEncoder::EncodePixels() {
  WidenAtStart = ClearCode - 1;
  ClearAtStart = BitsPerPixel <= 3 ? 9 : ClearCode - 2;
  MaxRunCodes = MaxCodeForWidth(12) - FirstCode;
  ResetCodes();

  PixelPointer = Pixels;
  int runLength = 0;
  RunPixel = -1;
  do {
    int pixel = TakePixel();
    if (runLength > 0 && pixel != RunPixel) {
      EmitRun(runLength);
      runLength = 0;
    }
    if (runLength == 0)
      RunPixel = pixel;
    ++runLength;
  } while (AdvancePixel());
  if (runLength > 0)
    EmitRun(runLength);
}
