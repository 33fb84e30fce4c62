/*
 * Builds multi-frame GIF images from plain frame specs, replays them the way a viewer shows them,
 * and round-trips them through a memory stream. MakeImage turns each FrameSpec into a sub-image,
 * with an optional local map and graphic control extension. Play starts from a canvas of
 * Background and paints the frames onto it in order, skipping transparent pixels and clipping at
 * the right and bottom edges. After recording each picture it applies disposal 2 (clear the
 * rectangle) or 3 (restore the canvas as it was before the frame), so disposal affects only the
 * next frame.
 */
#include "tests/gif/frames/FrameFixture.h"

#include "platform/vcl/Classes.h"

#include <cstring>

std::unique_ptr<TGIFImage> MakeImage(int width, int height, const std::vector<COLORREF> &global,
                                     const std::vector<FrameSpec> &frames) {
  auto image = std::make_unique<TGIFImage>();
  image->SetWidth(width);
  image->SetHeight(height);
  for (COLORREF c : global)
    image->GlobalColorMap().Add(c);
  for (const FrameSpec &spec : frames) {
    auto frame = std::make_unique<TGIFSubImage>(image.get());
    frame->SetBoundsRect(spec.left, spec.top, spec.width, spec.height);
    // The copy takes pixels.size() bytes into the frame's data, so a spec should hold width *
    // height indices. A spec with no pixels copies nothing.
    if (!spec.pixels.empty())
      std::memcpy(frame->Data(), spec.pixels.data(), spec.pixels.size());
    for (COLORREF c : spec.colors)
      frame->ColorMap().Add(c);
    // A control extension is made only when the spec needs one. A spec with only `control` set
    // still gets one, with disposal 0, delay 0 and no transparency.
    if (spec.transparent >= 0 || spec.disposal || spec.delay || spec.control) {
      auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
      control->SetDisposal(spec.disposal);
      control->Delay = WORD(spec.delay);
      if (spec.transparent >= 0) {
        control->TransparentColorIndex = BYTE(spec.transparent);
        control->SetTransparent(true);
      }
      // release() hands ownership to the frame's extension list; the frame is handed to the image
      // the same way below.
      frame->Extensions().Add(control.release());
    }
    image->Add(frame.release());
  }
  return image;
}

FrameSpec Frame(int left, int top, int width, int height, const std::function<BYTE(int, int)> &at) {
  FrameSpec spec;
  spec.left = left;
  spec.top = top;
  spec.width = width;
  spec.height = height;
  // Pixels are filled row by row, so (x, y) lands at y * width + x; in a 3-wide frame, (1, 1) is
  // entry 4.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      spec.pixels.push_back(at(x, y));
  return spec;
}

std::vector<Shown> Play(TGIFImage &image) {
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  std::vector<std::uint32_t> canvas(size_t(width) * height, Background);
  std::vector<Shown> shown;
  for (int i = 0; i < image.Images().Count(); ++i) {
    TGIFSubImage &frame = *image.Images()[i];
    // The canvas is copied before painting so that disposal 3 can put it back afterwards.
    const std::vector<std::uint32_t> before = canvas;
    TGIFGraphicControlExtension *control = frame.GraphicControl();
    // A transparent index counts only when there is a control extension to read it from.
    const bool transparent = frame.Transparent() && control;
    if (!frame.IsEmpty()) {
      TGIFColorMap &map = *frame.ActiveColorMap();
      for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
          BYTE index = frame.Data()[size_t(y) * frame.Width() + x];
          if (transparent && index == control->TransparentColorIndex)
            continue;
          int sx = frame.Left() + x, sy = frame.Top() + y;
          // Pixels past the screen's right or bottom edge are dropped.
          if (sx >= width || sy >= height)
            continue;
          // An index past the map gives Invalid; with a 3-colour map, index 5 paints Invalid.
          canvas[size_t(sy) * width + sx] =
              index < map.Count() ? std::uint32_t(GIFColorToRGB(map[index])) : Invalid;
        }
    }
    const int delay = control ? control->Delay : 0;
    // A frame that leaves the picture unchanged adds its delay to the previous entry. Delays of 10
    // then 30 on an equal picture give one entry of 40.
    if (!shown.empty() && shown.back().picture == canvas)
      shown.back().delay += delay;
    else
      shown.push_back(Shown{canvas, delay});
    const int disposal = control ? control->Disposal() : 0;
    // Disposal 2 clears the frame's whole rectangle, clipped to the screen, including the places
    // its transparent pixels left showing.
    if (disposal == 2) {
      for (int y = frame.Top(); y < frame.Top() + frame.Height() && y < height; ++y)
        for (int x = frame.Left(); x < frame.Left() + frame.Width() && x < width; ++x)
          canvas[size_t(y) * width + x] = Background;
    } else if (disposal == 3) {
      canvas = before;
    }
  }
  return shown;
}

std::vector<std::uint8_t> SaveBytes(TGIFImage &image) {
  TMemoryStream stream;
  image.SaveToStream(stream);
  const auto *p = static_cast<const std::uint8_t *>(stream.Memory());
  return std::vector<std::uint8_t>(p, p + stream.Size());
}

std::unique_ptr<TGIFImage> LoadBytes(const std::vector<std::uint8_t> &bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int(bytes.size()));
  // Rewinding is needed because writing leaves the position at the end, where loading would find
  // no data.
  stream.SetPosition(0);
  auto image = std::make_unique<TGIFImage>();
  image->LoadFromStream(stream);
  return image;
}

