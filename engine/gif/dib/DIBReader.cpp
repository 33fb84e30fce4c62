/*
 * Converts the bitmap in place to the wanted format once, then reads its size and rows straight
 * from it.
 */
#include "engine/gif/dib/DIBReader.h"

TDIBReader::TDIBReader(TBitmap *Bitmap, TPixelFormat PixelFormat) : TDIB(Bitmap, PixelFormat) {
  FBitmap->SetPixelFormat(PixelFormat);
}

void *TDIBReader::GetScanline(int Row) {
  return FBitmap->ScanLine(Row);
}
int TDIBReader::Width() const {
  return FBitmap->Width();
}
int TDIBReader::Height() const {
  return FBitmap->Height();
}
