/*
 * Builds in-memory GIF images from FrameSpec lists and supplies the helpers the painter tests
 * drive them with. MakeAnimation sets the logical screen, then gives each frame its bounds, local
 * colour map and pixel indices. It adds a loop extension to frame 0 and a graphic control
 * extension where a disposal is given. MakeColourAnimation turns plain colours into such specs,
 * and MakeDestination makes the filled bitmaps the frames are drawn onto. PumpUntil and PumpFor
 * keep handling the thread window's messages, which is how the asynchronous painters get to run.
 */
#include "tests/gif/painter/PainterFixture.h"

#include "platform/vcl/Classes.h"

#include <chrono>
#include <thread>

std::unique_ptr<TGIFImage> MakeAnimation(int screenWidth, int screenHeight,
                                         const std::vector<FrameSpec> &frames, int loops) {
  auto image = std::make_unique<TGIFImage>();
  image->SetWidth(screenWidth);
  image->SetHeight(screenHeight);
  for (size_t i = 0; i < frames.size(); ++i) {
    const FrameSpec &spec = frames[i];
    // The frame stays in a unique_ptr until it is added to the image, then it is released so it is
    // not also deleted here.
    auto frame = std::make_unique<TGIFSubImage>(image.get());
    frame->SetBoundsRect(spec.left, spec.top, spec.width, spec.height);
    for (COLORREF colour : spec.colours)
      frame->ColorMap().Add(colour);
    for (int y = 0; y < spec.height; ++y) {
      BYTE *row = frame->ScanLine(y);
      for (int x = 0; x < spec.width; ++x)
        row[x] = BYTE(spec.pixel ? spec.pixel(x, y) : spec.fill);
    }
    // Only frame 0 can carry the loop extension. A count below 0, the default, leaves the image
    // without one.
    if (i == 0 && loops >= 0) {
      auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
      loop->Loops = WORD(loops);
      frame->Extensions().Add(loop.release());
    }
    // Without a disposal of 0 or more there is no control extension at all. A transparentIndex
    // then has no effect, and no delay is set.
    if (spec.disposal >= 0) {
      auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
      control->SetDisposal(spec.disposal);
      control->Delay = WORD(spec.delay);
      if (spec.transparentIndex >= 0) {
        control->TransparentColorIndex = BYTE(spec.transparentIndex);
        control->SetTransparent(true);
      }
      frame->Extensions().Add(control.release());
    }
    image->Add(frame.release());
  }
  return image;
}

std::unique_ptr<TGIFImage> MakeColourAnimation(int width, int height,
                                               const std::vector<COLORREF> &colours, int delay,
                                               int loops) {
  std::vector<FrameSpec> frames;
  for (COLORREF colour : colours) {
    FrameSpec spec;
    spec.width = width;
    spec.height = height;
    // With the default fill 0, every pixel takes the given colour. The black entry is never used.
    spec.colours = {colour, RGB(0, 0, 0)};
    spec.disposal = 1;
    spec.delay = delay;
    frames.push_back(spec);
  }
  return MakeAnimation(width, height, frames, loops);
}

std::unique_ptr<TBitmap> MakeDestination(int width, int height, COLORREF colour) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(width, height);
  bitmap->Canvas()->Brush.Color = TColor(colour);
  bitmap->Canvas()->FillRect(TRect{0, 0, width, height});
  return bitmap;
}

bool PumpUntil(const std::function<bool()> &done) {
  // The deadline is 10 s from now, whether or not any messages arrive.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) {
    // When the call returns false, the loop sleeps 1 ms before trying again rather than spinning.
    if (!ql::HandleThreadWindowMessages())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // done() is checked once more, so a condition that became true right at the deadline still
  // counts.
  return done();
}

// This never returns early. Tests use it to let 30 or 100 ms of messages pass and then check that
// nothing more happened.
void PumpFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (!ql::HandleThreadWindowMessages())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
