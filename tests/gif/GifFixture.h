#pragma once
// Helpers of the GIF tests: an independent decoder (giflib) to read back
// what the unit writes, and small pixel fixtures built in code.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DecodedGif {
  bool ok = false;
  std::string error;
  int screenWidth = 0;
  int screenHeight = 0;
  struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<std::uint8_t> pixels;   // row order, top row first
    std::vector<std::uint8_t> colorMap; // r,g,b triplets of the local map
  };
  std::vector<Frame> frames;
};

// Decodes a whole GIF stream with giflib.
DecodedGif DecodeGifWithGiflib(const std::vector<std::uint8_t> &bytes);

// Wraps bare image data (minimum code size, sub-blocks, terminator) into a
// one-frame GIF stream with a zero-filled global table of 2^bits entries,
// so that giflib can decode it.
std::vector<std::uint8_t> WrapImageData(const std::vector<std::uint8_t> &imageData, int width,
                                        int height, int tableBits, bool interlaced);

// Deterministic pseudo-random bytes below limit.
std::vector<std::uint8_t> NoisePixels(size_t count, int limit, std::uint32_t seed);

// The message of the class library exception f raises, or "" when it raises
// none.
std::string ErrorOf(const std::function<void()> &f);
