#pragma once
// A PNG write session over libpng. Every libpng call runs inside its own
// setjmp frame, so a library error comes back as false (with the message)
// instead of unwinding through libpng; no C++ exception crosses it.
#include "platform/gdi/WinGdiTypes.h"

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

struct png_struct_def;
struct png_info_def;

namespace ql {

class PngWriter {
public:
  // Receives the encoded bytes; returning false (or throwing) makes
  // libpng stop with the message set through FailWrite or a generic one.
  using WriteFn = std::function<bool(const BYTE *data, size_t size)>;

  // Creates the write and info structs for the linked libpng version;
  // Ok() is false when that fails.
  explicit PngWriter(WriteFn write);
  ~PngWriter();
  PngWriter(const PngWriter &) = delete;
  PngWriter &operator=(const PngWriter &) = delete;

  bool Ok() const { return png_ != nullptr && error_.empty(); }
  const std::string &Error() const { return error_; }
  // The message the next failing write reports.
  void FailWrite(const std::string &message) { writeError_ = message; }

  // Calls in libpng's order; each returns false once anything failed.
  bool SetHeader(int width, int height, int bitDepth, int colorType, int interlace = 0);
  bool SetPalette(const std::vector<PALETTEENTRY> &entries);
  bool SetCompressionLevel(int level);
  bool SetFilter(int method, int filters);
  bool SetTime(const std::tm &localTime);
  bool WriteInfo();
  // rows: top row first, each holding the row's bytes in PNG order.
  bool WriteImage(const std::vector<const BYTE *> &rows);
  bool WriteRows(const std::vector<const BYTE *> &rows);
  bool WriteEnd();
  // Frees the libpng structs now (the destructor does it otherwise).
  void Destroy();

  // The libpng version the program is linked with.
  static std::string LibraryVersion();

private:
  static void WriteCallback(png_struct_def *png, unsigned char *data, size_t size);
  static void FlushCallback(png_struct_def *png);
  static void ErrorCallback(png_struct_def *png, const char *message);
  static void WarningCallback(png_struct_def *png, const char *message);
  template <class F> bool Guard(F &&call);

  WriteFn write_;
  png_struct_def *png_ = nullptr;
  png_info_def *info_ = nullptr;
  std::string error_;
  std::string writeError_;
};

} // namespace ql
