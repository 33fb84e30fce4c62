#pragma once
// Multi-frame GIF images built in code, and what a viewer shows of them:
// every frame composed over the picture before it, with its transparency
// and disposal method.
#include "engine/gif/GIFImage.h"
#include "tests/gif/GifFixture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FrameSpec {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<BYTE> pixels;     // width * height indices, top row first
  std::vector<COLORREF> colors; // local map; empty: the frame uses the global map
  int transparent = -1;         // transparent index, or -1
  int disposal = 0;
  int delay = 0;
  bool control = false; // a graphic control extension even without the above
};

// An image of the given screen size, global map and frames.
std::unique_ptr<TGIFImage> MakeImage(int width, int height, const std::vector<COLORREF> &global,
                                     const std::vector<FrameSpec> &frames);
// One frame filled by a function of its own coordinates.
FrameSpec Frame(int left, int top, int width, int height, const std::function<BYTE(int, int)> &at);

// One picture of the screen: 0x00RRGGBB per pixel, Background where nothing
// was painted, Invalid where a pixel's index had no colour.
constexpr std::uint32_t Background = 0xFF000000u;
constexpr std::uint32_t Invalid = 0xFE000000u;
struct Shown {
  std::vector<std::uint32_t> picture;
  int delay = 0;
};
// The pictures shown one after the other; a picture equal to the one
// before it adds its delay to it.
std::vector<Shown> Play(TGIFImage &image);

std::vector<std::uint8_t> SaveBytes(TGIFImage &image);
std::unique_ptr<TGIFImage> LoadBytes(const std::vector<std::uint8_t> &bytes);
