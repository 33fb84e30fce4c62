#pragma once
// Animated GIF images built in code, destination bitmaps, and waiting for
// painters while the thread window's messages are handled.
#include "engine/gif/GIFImage.h"

#include <functional>
#include <memory>
#include <vector>

struct FrameSpec {
  int left = 0, top = 0, width = 0, height = 0;
  // Local colour map; every pixel has index fill unless pixel says else.
  std::vector<COLORREF> colours;
  int fill = 0;
  std::function<int(int x, int y)> pixel;
  // A graphic control extension when disposal >= 0.
  int disposal = -1;
  int delay = 0;
  int transparentIndex = -1;
};

// An image of the given logical screen with the frames in order; loops >= 0
// puts a loop extension with that count in front of frame 0.
std::unique_ptr<TGIFImage> MakeAnimation(int screenWidth, int screenHeight,
                                         const std::vector<FrameSpec> &frames, int loops = -1);
// Frames of the screen's size, one plain colour each, with disposal 1.
std::unique_ptr<TGIFImage> MakeColourAnimation(int width, int height,
                                               const std::vector<COLORREF> &colours, int delay,
                                               int loops = -1);
// A 24-bit bitmap filled with colour.
std::unique_ptr<TBitmap> MakeDestination(int width, int height, COLORREF colour);
// Handles the thread window's messages until done() or about 10 s passed.
bool PumpUntil(const std::function<bool()> &done);
// Handles the thread window's messages for about ms milliseconds.
void PumpFor(int ms);
