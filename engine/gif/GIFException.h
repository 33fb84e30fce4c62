#pragma once
// The GIF unit's error type and its small shared helpers.
#include "platform/vcl/graphics/Graphic.h"

#include <string>

class GIFException : public EInvalidGraphic {
public:
  explicit GIFException(const std::string &Message) : EInvalidGraphic(Message) {}
};

// Raises GIFException with Message.
[[noreturn]] void GIFError(const std::string &Message);

// Value unchanged when non-zero; else the class library's out-of-resources
// error with the system's text for the last error code.
template <class T> T GDICheck(T Value);
void GDICheckFailed();
template <class T> T GDICheck(T Value) {
  if (!Value)
    GDICheckFailed();
  return Value;
}

// Bytes of one scan line, padded to Alignment bits.
inline int BytesPerScanline(int PixelsPerScanline, int BitsPerPixel, int Alignment) {
  long long bits = (long long)PixelsPerScanline * BitsPerPixel + Alignment - 1;
  return int((bits & ~(long long)(Alignment - 1)) / 8);
}
