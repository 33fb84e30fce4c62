#pragma once
// The GIF side of saving a page picture: the GIF image set up as the page
// writer uses it, the exact size of its GIF stream, and the automatic
// choice between PNG and JPEG that the size decides.
#include <cstdint>
#include <memory>

class TBitmap;
class TGIFImage;

// Quantize bits 8, nearest colour, the web palette when UseNetscapePalette
// is set (else the octree palette), Bitmap assigned (reduced to 256
// colours), LZW coding.
std::unique_ptr<TGIFImage> PreparePageGif(TBitmap *Bitmap, bool UseNetscapePalette);
// Bytes of the whole GIF stream, written to memory only.
std::int64_t MeasureGifSize(TGIFImage &Gif);
// ImageType 0 (PNG), 1 (JPEG) or 2 (automatic) with the GIF size G and the
// JPEG size J (0 when not measured): true for PNG. Type 0 is PNG; else a
// G of at least J is JPEG, as is every type but 2; type 2 with G < J is PNG.
bool ChoosePngImage(int ImageType, std::int64_t GifSize, std::int64_t JpegSize);
