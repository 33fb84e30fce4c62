// TJPEGImage over libjpeg. Library errors leave through longjmp to the
// setjmp of Guarded, whose steps hold no C++ objects; the caller then
// raises, and a scope-exit frees the library state on every way out.
#include "platform/vcl/graphics/JPEGImage.h"

#include "platform/base/ScopeExit.h"
#include "platform/vcl/graphics/Canvas.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
// jerror.h after jpeglib.h
#include <jerror.h>

namespace {

// pub comes first, so the library's err pointer can be cast back to the whole ErrorManager.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info) {
  ErrorManager *err = reinterpret_cast<ErrorManager *>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

// Library warnings and traces are not printed.
void Silent(j_common_ptr) {}

// Runs step in a frame of its own, so that it is optimised as any code is,
// not as code in a function that calls setjmp.
template <class Step> [[gnu::noinline]] void RunStep(const Step &step) {
  step();
}

// Runs library calls with err's jump set: false when the library gave up
// (its reason in err.message). A longjmp leaves step without unwinding, so
// step creates no C++ objects.
template <class Step> bool Guarded(ErrorManager &err, const Step &step) {
  if (setjmp(err.jump))
    return false;
  RunStep(step);
  return true;
}

void InstallErrors(ErrorManager &err) {
  // This must run before jpeg_create_*, since the library reports errors through info.err from the
  // start.
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = Silent;
  err.message[0] = 0;
}

// Compressed bytes collect in a fixed buffer, flushed into a vector.
struct Destination {
  jpeg_destination_mgr pub;
  std::vector<BYTE> *out;
  JOCTET buffer[65536];
};

void InitDestination(j_compress_ptr info) {
  Destination *d = reinterpret_cast<Destination *>(info->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = sizeof d->buffer;
}

// Catching here keeps a C++ exception from crossing the library's C frames; the failure becomes a
// library error instead.
bool Flush(Destination *d, size_t count) {
  try {
    d->out->insert(d->out->end(), d->buffer, d->buffer + count);
    return true;
  } catch (...) {
    return false;
  }
}

boolean EmptyBuffer(j_compress_ptr info) {
  Destination *d = reinterpret_cast<Destination *>(info->dest);
  if (!Flush(d, sizeof d->buffer))
    ERREXIT(info, JERR_OUT_OF_MEMORY);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = sizeof d->buffer;
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  Destination *d = reinterpret_cast<Destination *>(info->dest);
  // Only the part of the buffer in use is flushed: its size minus what is still free.
  if (!Flush(d, sizeof d->buffer - d->pub.free_in_buffer))
    ERREXIT(info, JERR_OUT_OF_MEMORY);
}

TGraphic *NewJpeg() {
  return new TJPEGImage;
}

} // namespace

TJPEGImage::TJPEGImage() : bitmap_(std::make_unique<TBitmap>()) {}

TJPEGImage::~TJPEGImage() = default;

const TGraphicClass &TJPEGImage::Class() {
  static const TGraphicClass info{"TJPEGImage", &NewJpeg};
  return info;
}

void TJPEGImage::Assign(TPersistent *source) {
  if (auto *bitmap = dynamic_cast<TBitmap *>(source)) {
    // The copy is made 24-bit, and the cached bytes are cleared so the next save compresses anew.
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(bitmap);
    copy->SetPixelFormat(pf24bit); // indexed sources expand through their table
    bitmap_ = std::move(copy);
    data_.clear();
    Changed(this);
    return;
  }
  if (auto *jpeg = dynamic_cast<TJPEGImage *>(source)) {
    // The encoded bytes are copied too, so saving writes the source's bytes unchanged.
    bitmap_->Assign(jpeg->bitmap_.get());
    data_ = jpeg->data_;
    CompressionQuality = jpeg->CompressionQuality;
    ProgressiveEncoding = jpeg->ProgressiveEncoding;
    Grayscale = jpeg->Grayscale;
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TJPEGImage::AssignTo(TPersistent *dest) {
  if (auto *bitmap = dynamic_cast<TBitmap *>(dest)) {
    bitmap->Assign(bitmap_.get());
    return;
  }
  TGraphic::AssignTo(dest);
}

void TJPEGImage::SetWidth(int) {
  throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::SetHeight(int) {
  throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

bool TJPEGImage::GetEmpty() const {
  return bitmap_->Empty();
}

int TJPEGImage::GetWidth() const {
  return bitmap_->Width();
}

int TJPEGImage::GetHeight() const {
  return bitmap_->Height();
}

TBitmap &TJPEGImage::Bitmap() {
  return *bitmap_;
}

void TJPEGImage::Draw(TCanvas &canvas, const TRect &rect) {
  canvas.StretchDraw(rect, bitmap_.get());
}

void TJPEGImage::Compress(std::vector<BYTE> &out) {
  if (bitmap_->PixelFormat() != pf24bit)
    bitmap_->SetPixelFormat(pf24bit);
  const GdiBitmap &b = bitmap_->Pixels();
  // The library reads the bitmap's own blue-green-red rows: it converts
  // them to its colour space as it would red-green-blue ones.
  std::vector<JSAMPROW> rows(size_t(std::max(b.height, 0)));
  for (int y = 0; y < b.height; ++y)
    rows[size_t(y)] = const_cast<JSAMPROW>(b.row(y));
  auto dest = std::make_unique<Destination>();
  dest->out = &out;
  dest->pub.init_destination = InitDestination;
  dest->pub.empty_output_buffer = EmptyBuffer;
  dest->pub.term_destination = TermDestination;
  jpeg_compress_struct info;
  ErrorManager err;
  // info is zeroed before the guarded create, and the scope-exit destroys it on every way out,
  // including the throw below.
  std::memset(&info, 0, sizeof info);
  info.err = &err.pub;
  InstallErrors(err);
  const ql::ScopeExit destroy([&] { jpeg_destroy_compress(&info); });
  const bool compressed = Guarded(err, [&] {
    jpeg_create_compress(&info);
    info.dest = &dest->pub;
    info.image_width = JDIMENSION(b.width);
    info.image_height = JDIMENSION(b.height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, CompressionQuality, TRUE);
    if (Grayscale)
      jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    if (ProgressiveEncoding)
      jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines may take fewer rows than it is offered, so the loop passes the
    // remaining rows from next_scanline on.
    while (info.next_scanline < info.image_height)
      jpeg_write_scanlines(&info, rows.data() + info.next_scanline,
                           info.image_height - info.next_scanline);
    jpeg_finish_compress(&info);
  });
  if (!compressed)
    throw EJPEG(err.message);
}

void TJPEGImage::SaveToStream(TStream &stream) {
  // The image is compressed only once; later saves, or a save after loading, write the stored
  // bytes as they are.
  if (data_.empty()) {
    std::vector<BYTE> out;
    Compress(out);
    data_.swap(out);
  }
  stream.WriteBuffer(data_.data(), int(data_.size()));
}

void TJPEGImage::LoadFromStream(TStream &stream) {
  const long long available = stream.Size() - stream.Position();
  // Empty or oversized input is refused before anything is read.
  if (available <= 0 || available > ql::kMaxBitmapBytes)
    throw EJPEG("JPEG datastream contains no image");
  std::vector<BYTE> data(static_cast<size_t>(available));
  stream.ReadBuffer(data.data(), int(data.size()));
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  std::vector<BYTE> row;
  jpeg_decompress_struct info;
  ErrorManager err;
  std::memset(&info, 0, sizeof info);
  info.err = &err.pub;
  InstallErrors(err);
  const ql::ScopeExit destroy([&] { jpeg_destroy_decompress(&info); });
  const bool started = Guarded(err, [&] {
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // The output is asked for as RGB; that the library gives 3 components is checked after the
    // start.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
  });
  if (!started)
    throw EJPEG(err.message);
  // The pixel byte count is worked out in 64 bits: 10000×10000 pixels need 300,000,000 bytes
  // before the limit is compared.
  bool sizeFailed = (long long)info.output_width * info.output_height * 3 > ql::kMaxBitmapBytes ||
                    info.output_components != 3;
  if (!sizeFailed) {
    // Allocation failures in SetSize or resize are reported as "Image too large".
    try {
      bitmap->SetSize(int(info.output_width), int(info.output_height));
      row.resize(size_t(info.output_width) * 3);
    } catch (...) {
      sizeFailed = true;
    }
  }
  if (sizeFailed)
    throw EJPEG("Image too large");
  // The pixel buffer is fetched outside the guarded step, so the step itself creates no C++
  // objects.
  GdiBitmap &b = bitmap->PixelsForWrite();
  const bool decoded = Guarded(err, [&] {
    BYTE *const rgb = row.data();
    const size_t width = info.output_width;
    while (info.output_scanline < info.output_height) {
      const int y = int(info.output_scanline);
      JSAMPROW rows[1] = {rgb};
      jpeg_read_scanlines(&info, rows, 1);
      BYTE *dst = b.row(y);
      // Red and blue are swapped into the bitmap's blue-green-red order: red 255 is stored as the
      // bytes 0, 0, 255.
      for (size_t x = 0; x < width; ++x) {
        dst[x * 3] = rgb[x * 3 + 2];
        dst[x * 3 + 1] = rgb[x * 3 + 1];
        dst[x * 3 + 2] = rgb[x * 3];
      }
    }
    jpeg_finish_decompress(&info);
  });
  if (!decoded)
    throw EJPEG(err.message);
  // The bitmap and bytes are replaced only after a full decode, so any throw leaves the old image
  // in place.
  bitmap_ = std::move(bitmap);
  data_ = std::move(data);
  Changed(this);
}
