// libpng write plumbing: the version string of the linked library, error
// handling through setjmp, a write callback that turns a refused write
// into png_error.
#include "platform/vcl/graphics/PngWriter.h"

#include <png.h>

#include <csetjmp>

namespace ql {

namespace {

// The io pointer is the PngWriter that the constructor registered through png_set_write_fn.
PngWriter *Self(png_structp png) {
  return static_cast<PngWriter *>(png_get_io_ptr(png));
}

} // namespace

PngWriter::PngWriter(WriteFn write) : write_(std::move(write)) {
  // this is passed as the error pointer so that ErrorCallback can record the message on the
  // writer.
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngWriter::ErrorCallback,
                                 &PngWriter::WarningCallback);
  // A failed creation leaves error_ set, so Ok() is false and every Guard call returns false.
  if (!png_) {
    error_ = "png_create_write_struct failed";
    return;
  }
  info_ = png_create_info_struct(png_);
  if (!info_) {
    error_ = "png_create_info_struct failed";
    return;
  }
  png_set_write_fn(png_, this, &PngWriter::WriteCallback, &PngWriter::FlushCallback);
}

PngWriter::~PngWriter() {
  Destroy();
}

void PngWriter::Destroy() {
  // info_ is null when its creation failed; setting both pointers to null afterwards makes a
  // second call do nothing.
  if (png_)
    png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  png_ = nullptr;
  info_ = nullptr;
}

std::string PngWriter::LibraryVersion() {
  // Reports the library found at run time, which can differ from the header version passed at
  // creation.
  return png_get_libpng_ver(nullptr);
}

// Runs one libpng call with a jump target; the lambda holds only trivial
// objects, so leaving it by longjmp skips no destructor.
template <class F> bool PngWriter::Guard(F &&call) {
  // After the first error, no further call reaches libpng.
  if (!Ok())
    return false;
  // setjmp returns nonzero when ErrorCallback jumps back here; each call sets a fresh target.
  if (setjmp(png_jmpbuf(png_))) {
    if (error_.empty())
      error_ = "libpng error";
    return false;
  }
  call();
  return true;
}

void PngWriter::WriteCallback(png_structp png, png_bytep data, size_t size) {
  PngWriter *self = Self(png);
  bool ok = false;
  try {
    // Exceptions are caught here so that none unwinds through libpng's C frames; a missing write
    // function counts as a refused write.
    ok = self->write_ && self->write_(data, size);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    const char *message = self->writeError_.empty() ? "Write Error" : self->writeError_.c_str();
    // png_error does not return: it goes through ErrorCallback, which longjmps to the active
    // Guard.
    png_error(png, message);
  }
}

// There is nothing to flush, because each block goes straight to write_.
void PngWriter::FlushCallback(png_structp) {}

void PngWriter::ErrorCallback(png_structp png, png_const_charp message) {
  PngWriter *self = static_cast<PngWriter *>(png_get_error_ptr(png));
  // Only the first message is kept; the assignment can throw, and no exception may leave this
  // callback.
  if (self && self->error_.empty()) {
    try {
      self->error_ = message ? message : "libpng error";
    } catch (...) {
    }
  }
  // Always jumps back, since libpng must not carry on after an error.
  png_longjmp(png, 1);
}

// Warnings are dropped.
void PngWriter::WarningCallback(png_structp, png_const_charp) {}

bool PngWriter::SetHeader(int width, int height, int bitDepth, int colorType, int interlace) {
  return Guard([&] {
    png_set_IHDR(png_, info_, png_uint_32(width), png_uint_32(height), bitDepth, colorType,
                 interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  });
}

bool PngWriter::SetPalette(const std::vector<PALETTEENTRY> &entries) {
  png_color colors[256];
  int n = 0;
  // At most 256 entries are copied; any beyond that are ignored.
  for (; n < 256 && size_t(n) < entries.size(); ++n)
    colors[n] =
        png_color{entries[size_t(n)].peRed, entries[size_t(n)].peGreen, entries[size_t(n)].peBlue};
  return Guard([&] { png_set_PLTE(png_, info_, colors, n); });
}

bool PngWriter::SetCompressionLevel(int level) {
  return Guard([&] { png_set_compression_level(png_, level); });
}

bool PngWriter::SetFilter(int method, int filters) {
  return Guard([&] { png_set_filter(png_, method, filters); });
}

bool PngWriter::SetTime(const std::tm &localTime) {
  png_time t;
  // tm counts years from 1900 and months from 0, while PNG uses the full year and months from 1:
  // tm_mon 0 becomes month 1.
  t.year = png_uint_16(localTime.tm_year + 1900);
  t.month = png_byte(localTime.tm_mon + 1);
  t.day = png_byte(localTime.tm_mday);
  t.hour = png_byte(localTime.tm_hour);
  t.minute = png_byte(localTime.tm_min);
  t.second = png_byte(localTime.tm_sec);
  return Guard([&] { png_set_tIME(png_, info_, &t); });
}

bool PngWriter::WriteInfo() {
  return Guard([&] { png_write_info(png_, info_); });
}

bool PngWriter::WriteImage(const std::vector<const BYTE *> &rows) {
  // The pointer vector lives in this frame, outside the lambda, so a longjmp back into Guard never
  // skips its destructor; the const_cast only fits libpng's non-const row type.
  std::vector<png_bytep> pointers;
  pointers.reserve(rows.size());
  for (const BYTE *r : rows)
    pointers.push_back(const_cast<png_bytep>(r));
  png_bytepp data = pointers.data();
  // png_write_image writes as many rows as the header's height, so rows must hold at least that
  // many.
  return Guard([&] { png_write_image(png_, data); });
}

bool PngWriter::WriteRows(const std::vector<const BYTE *> &rows) {
  std::vector<png_bytep> pointers;
  pointers.reserve(rows.size());
  for (const BYTE *r : rows)
    pointers.push_back(const_cast<png_bytep>(r));
  png_bytepp data = pointers.data();
  // Writes exactly rows.size() rows; it can be called several times before WriteEnd.
  png_uint_32 count = png_uint_32(pointers.size());
  return Guard([&] { png_write_rows(png_, data, count); });
}

bool PngWriter::WriteEnd() {
  // Finishes the PNG stream after the image rows.
  return Guard([&] { png_write_end(png_, info_); });
}

} // namespace ql
