// The image's maintenance pass: multi-frame images get smaller and show
// the same pictures, frame after frame; clean-up of extensions; progress.
#include "engine/gif/GIFImage.h"
#include "engine/gif/GIFPainter.h"
#include "tests/gif/frames/FrameFixture.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const COLORREF White = 0xFFFFFF, Red = 0x0000FF, Blue = 0xFF0000, Green = 0x00FF00;
const TGIFOptimizeOptions All = (1 << OptimizeCrop) | (1 << OptimizeMerge) |
                                (1 << OptimizeCleanup) | (1 << OptimizeColorMaps) |
                                (1 << OptimizeReduceColors);

void OptimizeAll(TGIFImage &image, TGIFOptimizeOptions options = All) {
  image.Optimize(options, WebPalette216, NearestColor, 8);
}

template <class T> T *AddExtension(TGIFSubImage &frame) {
  auto made = std::make_unique<T>(&frame);
  T *extension = made.get();
  frame.Extensions().Add(made.release());
  return extension;
}

template <class T> int CountOf(TGIFSubImage &frame) {
  int n = 0;
  for (int i = 0; i < frame.Extensions().Count(); ++i)
    n += dynamic_cast<T *>(frame.Extensions().Extensions(i)) != nullptr;
  return n;
}

// A typical unoptimised animation: every frame repaints the whole screen,
// a white field with a blue bar, and a red square moves across it.
std::unique_ptr<TGIFImage> MovingSquare(int frames) {
  std::vector<FrameSpec> specs;
  for (int i = 0; i < frames; ++i) {
    FrameSpec spec = Frame(0, 0, 32, 16, [i](int x, int y) {
      if (y >= 14)
        return BYTE(2);
      if (x >= 3 * i + 2 && x < 3 * i + 6 && y >= 4 && y < 8)
        return BYTE(1);
      return BYTE(0);
    });
    spec.delay = 10;
    specs.push_back(spec);
  }
  auto image = MakeImage(32, 16, {White, Red, Blue, Green}, specs);
  AddExtension<TGIFAppExtNSLoop>(*image->Images()[0])->Loops = 3;
  AddExtension<TGIFCommentExtension>(*image->Images()[1])->Text().Add("made by hand");
  return image;
}

TEST(ImageOptimize, MovingSquareGetsSmallerAndPlaysTheSame) {
  auto image = MovingSquare(8);
  const auto before = Play(*image);
  const size_t sizeBefore = SaveBytes(*image).size();
  OptimizeAll(*image);

  const auto bytes = SaveBytes(*image);
  EXPECT_LT(bytes.size() * 10, sizeBefore * 7) << "merged and cropped frames are much smaller";
  EXPECT_EQ(Play(*image).size(), before.size());
  EXPECT_TRUE(Play(*image).size() == before.size() && [&] {
    auto after = Play(*image);
    for (size_t i = 0; i < after.size(); ++i)
      if (after[i].picture != before[i].picture || after[i].delay != before[i].delay)
        return false;
    return true;
  }());
  // What a decoder reads back plays the same.
  auto loaded = LoadBytes(bytes);
  const auto replayed = Play(*loaded);
  ASSERT_EQ(replayed.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(replayed[i].picture, before[i].picture) << "picture " << i;
    EXPECT_EQ(replayed[i].delay, before[i].delay) << "picture " << i;
  }
  // Frames after the first cover only what changed: the square's old and
  // new place.
  for (int i = 1; i < image->Images().Count(); ++i) {
    TGIFSubImage &frame = *image->Images()[i];
    EXPECT_LE(frame.Width(), 7) << i;
    EXPECT_EQ(frame.Height(), 4) << i;
    EXPECT_EQ(frame.Top(), 4) << i;
  }
  EXPECT_EQ(image->Images()[0]->Width(), 32);
  // The loop stays on the first frame; the comment is gone.
  EXPECT_EQ(CountOf<TGIFAppExtNSLoop>(*image->Images()[0]), 1);
  EXPECT_EQ(CountOf<TGIFCommentExtension>(*image->Images()[1]), 0);
  // Green is used by no pixel and goes; black comes as the transparent colour.
  EXPECT_EQ(image->GlobalColorMap().Count(), 4);
  EXPECT_EQ(image->GlobalColorMap().IndexOf(Green), -1);
}

// Animations of random small changes over random disposal methods,
// transparency and local or global maps.
std::unique_ptr<TGIFImage> RandomAnimation(std::uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  const int width = 12 + pick(8), height = 8 + pick(8);
  std::vector<COLORREF> global = {White, Red, Blue, Green, 0x808080, 0x00FFFF};
  std::vector<BYTE> screen(size_t(width) * height);
  for (BYTE &p : screen)
    p = BYTE(pick(3));
  std::vector<FrameSpec> specs;
  const int frames = 4 + pick(5);
  for (int i = 0; i < frames; ++i) {
    FrameSpec spec;
    if (i == 0 || pick(2)) {
      spec =
          Frame(0, 0, width, height, [&](int x, int y) { return screen[size_t(y) * width + x]; });
    } else {
      int w = 2 + pick(width - 2), h = 2 + pick(height - 2);
      int l = pick(width - w + 1), t = pick(height - h + 1);
      spec = Frame(l, t, w, h, [&](int x, int y) { return screen[size_t(t + y) * width + l + x]; });
    }
    // A few pixels change.
    for (int k = 0, n = pick(6); k < n; ++k)
      spec.pixels[size_t(pick(int(spec.pixels.size())))] = BYTE(pick(6));
    // Some frames paint with a local map in another order.
    if (pick(3) == 0) {
      spec.colors = {global[5], global[4], global[3], global[2], global[1], global[0]};
      for (BYTE &p : spec.pixels)
        p = BYTE(5 - p);
    }
    switch (pick(5)) {
    case 0:
      spec.transparent = spec.colors.empty() ? 0 : 5; // white is see-through
      break;
    case 1:
      spec.transparent = 4; // an index the frame may not use
      break;
    default:
      break;
    }
    // Now and then a frame shows nothing of its own.
    if (spec.transparent >= 0 && pick(4) == 0)
      std::fill(spec.pixels.begin(), spec.pixels.end(), BYTE(spec.transparent));
    spec.disposal = pick(4);
    spec.delay = pick(3) * 5;
    specs.push_back(spec);
    // The screen follows what a viewer shows, roughly; the frames need not
    // agree with it, the comparison is between before and after.
    if (spec.disposal < 2)
      for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
          BYTE p = spec.pixels[size_t(y) * spec.width + x];
          if (!spec.colors.empty())
            p = BYTE(5 - p);
          screen[size_t(spec.top + y) * width + spec.left + x] = p;
        }
  }
  return MakeImage(width, height, global, specs);
}

TEST(ImageOptimize, RandomAnimationsPlayTheSameAfterEveryOption) {
  const std::vector<TGIFOptimizeOptions> optionSets = {1 << OptimizeCrop,
                                                       1 << OptimizeMerge,
                                                       1 << OptimizeCleanup,
                                                       1 << OptimizeColorMaps,
                                                       (1 << OptimizeMerge) | (1 << OptimizeCrop),
                                                       All};
  for (std::uint32_t seed = 1; seed <= 400; ++seed)
    for (TGIFOptimizeOptions options : optionSets) {
      auto image = RandomAnimation(seed);
      const auto before = Play(*image);
      OptimizeAll(*image, options);
      const auto after = Play(*LoadBytes(SaveBytes(*image)));
      ASSERT_EQ(after.size(), before.size()) << "seed " << seed << " options " << int(options);
      for (size_t i = 0; i < before.size(); ++i) {
        ASSERT_EQ(after[i].picture, before[i].picture)
            << "seed " << seed << " options " << int(options) << " picture " << i;
        // One picture shown for any time is the same still picture.
        if (before.size() > 1) {
          ASSERT_EQ(after[i].delay, before[i].delay)
              << "seed " << seed << " options " << int(options) << " picture " << i;
        }
      }
    }
}

// The pictures the image's own painter shows on a white bitmap, played
// once inside Draw; a picture equal to the one before it is not repeated.
std::vector<std::vector<COLORREF>> PaintedPictures(TGIFImage &image) {
  TBitmap target;
  target.SetPixelFormat(pf24bit);
  target.SetSize(image.GetWidth(), image.GetHeight());
  std::vector<std::vector<COLORREF>> pictures;
  image.DrawOptions =
      TGIFDrawOptions((1 << goAnimate) | (1 << goDirectDraw) | (1 << goTransparent));
  image.AnimationSpeed = 1000000; // waits of a millisecond
  auto take = [&] {
    std::vector<COLORREF> picture;
    for (int y = 0; y < target.Height(); ++y)
      for (int x = 0; x < target.Width(); ++x)
        picture.push_back(target.Canvas()->Pixel(x, y));
    if (pictures.empty() || pictures.back() != picture)
      pictures.push_back(picture);
  };
  image.OnAfterPaint = [&](TObject *) { take(); };
  target.Canvas()->Draw(0, 0, &image);
  take(); // a one-frame image is drawn at once, without a painter
  image.OnAfterPaint = nullptr;
  return pictures;
}

TEST(ImageOptimize, PainterShowsTheSamePicturesAfterwards) {
  TempMachine machine;
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    auto image = RandomAnimation(seed);
    const auto before = PaintedPictures(*image);
    ASSERT_GE(before.size(), 1u);
    OptimizeAll(*image);
    EXPECT_EQ(PaintedPictures(*image), before) << "seed " << seed;
  }
  auto square = MovingSquare(6);
  const auto before = PaintedPictures(*square);
  EXPECT_EQ(before.size(), 6u);
  OptimizeAll(*square);
  EXPECT_EQ(PaintedPictures(*square), before);
}

TEST(ImageOptimize, OddFramesComeThroughUnharmed) {
  // Indices past the colour map, a transparent index past it, frames with
  // no colours at all, one frame hanging over the screen's edge, and frames
  // that hold only extensions.
  FrameSpec wild = Frame(0, 0, 5, 5, [](int x, int y) { return BYTE((x * 7 + y) % 9); });
  wild.colors = {White, Red, Blue};
  FrameSpec again = wild;
  again.transparent = 200;
  FrameSpec colourless = Frame(1, 1, 3, 3, [](int x, int) { return BYTE(x); });
  FrameSpec edge = Frame(3, 3, 4, 4, [](int, int) { return BYTE(1); });
  edge.colors = {White, Red};
  edge.transparent = 0;
  auto image = MakeImage(5, 5, {}, {wild, again, colourless, edge});
  auto lonely = std::make_unique<TGIFSubImage>(image.get());
  AddExtension<TGIFCommentExtension>(*lonely)->Text().Add("only words");
  image->Add(lonely.release());
  auto timed = std::make_unique<TGIFSubImage>(image.get());
  AddExtension<TGIFGraphicControlExtension>(*timed)->Delay = 7;
  image->Add(timed.release());
  const auto before = Play(*image);
  OptimizeAll(*image);
  const auto after = Play(*image);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(after[i].picture, before[i].picture) << i;
  // The frame of only a comment is gone; the one that waits stays.
  ASSERT_EQ(image->Images().Count(), 5);
  EXPECT_TRUE(image->Images()[4]->IsEmpty());
  EXPECT_EQ(image->Images()[4]->GraphicControl()->Delay, 7);
}

TEST(ImageOptimize, EmptyImageIsLeftAloneWithoutProgress) {
  TGIFImage image;
  int reports = 0;
  image.OnProgress = [&](TObject *, TProgressStage, BYTE, bool, const TRect &,
                         const std::string &) { ++reports; };
  OptimizeAll(image);
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(image.GetEmpty());
}

TEST(ImageOptimize, ReportsProgressFromStartToEnd) {
  auto image = MovingSquare(4);
  std::vector<std::pair<TProgressStage, int>> reports;
  image->OnProgress = [&](TObject *, TProgressStage stage, BYTE percent, bool, const TRect &,
                          const std::string &message) {
    if (message == "Optimizing...")
      reports.push_back({stage, percent});
  };
  OptimizeAll(*image);
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front(), std::make_pair(psStarting, 0));
  EXPECT_EQ(reports.back(), std::make_pair(psEnding, 100));
  int last = 0;
  for (size_t i = 1; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i].first, psRunning);
    EXPECT_GE(reports[i].second, last);
    EXPECT_LE(reports[i].second, 100);
    last = reports[i].second;
  }
  // Four frames, five steps: 4 + 4 + 3 + 4 + 4 units of 24.
  EXPECT_EQ(reports.size(), 2u + 19u);
  EXPECT_EQ(last, 79);
}

TEST(ImageOptimize, CleanupRemovesWhatChangesNothingOnScreen) {
  FrameSpec a = Frame(0, 0, 4, 4, [](int x, int) { return BYTE(x % 2); });
  FrameSpec b = Frame(1, 1, 2, 2, [](int, int) { return BYTE(2); });
  b.control = true; // delay 0, opaque, no disposal: says nothing
  FrameSpec c = Frame(0, 0, 4, 4, [](int, int) { return BYTE(1); });
  c.delay = 20;
  auto image = MakeImage(4, 4, {White, Red, Blue}, {a, b, c});
  for (int i = 0; i < 3; ++i) {
    AddExtension<TGIFCommentExtension>(*image->Images()[i])->Text().Add("note");
    AddExtension<TGIFAppExtNSLoop>(*image->Images()[i]);
  }
  AddExtension<TGIFTextExtension>(*image->Images()[2]);
  AddExtension<TGIFUnknownAppExtension>(*image->Images()[1]);
  OptimizeAll(*image, 1 << OptimizeCleanup);
  ASSERT_EQ(image->Images().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    TGIFSubImage &frame = *image->Images()[i];
    EXPECT_EQ(CountOf<TGIFCommentExtension>(frame), 0) << i;
    EXPECT_EQ(CountOf<TGIFTextExtension>(frame), 0) << i;
    EXPECT_EQ(CountOf<TGIFUnknownAppExtension>(frame), 0) << i;
    EXPECT_EQ(CountOf<TGIFAppExtNSLoop>(frame), i == 0 ? 1 : 0) << i;
  }
  EXPECT_EQ(image->Images()[1]->GraphicControl(), nullptr);
  EXPECT_EQ(image->Images()[1]->Extensions().Count(), 0);
  ASSERT_NE(image->Images()[2]->GraphicControl(), nullptr) << "its delay counts";
  EXPECT_EQ(image->Images()[2]->GraphicControl()->Delay, 20);

  // In a one-frame image the loop goes too, and so does a delay.
  FrameSpec only = Frame(0, 0, 2, 2, [](int, int) { return BYTE(0); });
  only.delay = 50;
  auto single = MakeImage(2, 2, {White, Red}, {only});
  AddExtension<TGIFAppExtNSLoop>(*single->Images()[0]);
  OptimizeAll(*single, 1 << OptimizeCleanup);
  EXPECT_EQ(single->Images()[0]->Extensions().Count(), 0);
  EXPECT_EQ(SaveBytes(*single)[4], '7') << "nothing of version 89a is left";
}

TEST(ImageOptimize, CleanupDropsUnusedTransparencyAndNeedlessDisposal) {
  FrameSpec a = Frame(2, 2, 2, 2, [](int, int) { return BYTE(1); });
  a.transparent = 0; // index 0 painted nowhere
  a.disposal = 2;
  a.delay = 10;
  FrameSpec b = Frame(0, 0, 6, 6, [](int x, int) { return BYTE(x % 2); }); // covers a
  FrameSpec c = Frame(0, 0, 3, 3, [](int, int) { return BYTE(1); });
  c.disposal = 3;
  FrameSpec d = Frame(1, 1, 2, 2, [](int, int) { return BYTE(0); }); // inside c only
  auto image = MakeImage(6, 6, {White, Red}, {a, b, c, d});
  const auto before = Play(*image);
  OptimizeAll(*image, 1 << OptimizeCleanup);
  TGIFSubImage &first = *image->Images()[0];
  EXPECT_FALSE(first.Transparent());
  ASSERT_NE(first.GraphicControl(), nullptr) << "its delay counts";
  EXPECT_EQ(first.GraphicControl()->Disposal(), 0);
  // c keeps its disposal: d does not cover all of it.
  ASSERT_NE(image->Images()[2]->GraphicControl(), nullptr);
  EXPECT_EQ(image->Images()[2]->GraphicControl()->Disposal(), 3);
  const auto after = Play(*image);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(after[i].picture, before[i].picture) << i;
}

TEST(ImageOptimize, CropDeletesAnInvisibleFrameAndKeepsItsTime) {
  FrameSpec a = Frame(0, 0, 4, 4, [](int x, int) { return BYTE(x % 2); });
  a.transparent = 2;
  a.delay = 10;
  FrameSpec hidden = Frame(0, 0, 4, 4, [](int, int) { return BYTE(2); });
  hidden.transparent = 2;
  hidden.delay = 30;
  FrameSpec c = Frame(0, 0, 4, 4, [](int, int) { return BYTE(1); });
  c.delay = 5;
  auto image = MakeImage(4, 4, {White, Red, Blue}, {a, hidden, c});
  OptimizeAll(*image, 1 << OptimizeCrop);
  ASSERT_EQ(image->Images().Count(), 2);
  EXPECT_EQ(image->Images()[0]->GraphicControl()->Delay, 40);
  EXPECT_EQ(image->Images()[1]->GraphicControl()->Delay, 5);

  // An invisible first frame shows the empty screen, and one after a frame
  // that is removed shows what the removal left: both stay.
  for (int disposal : {2, 3}) {
    FrameSpec removed = a;
    removed.disposal = disposal;
    auto kept = MakeImage(4, 4, {White, Red, Blue}, {hidden, removed, hidden});
    const auto before = Play(*kept);
    OptimizeAll(*kept, 1 << OptimizeCrop);
    EXPECT_EQ(kept->Images().Count(), 3) << disposal;
    const auto after = Play(*kept);
    ASSERT_EQ(after.size(), before.size()) << disposal;
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(after[i].picture, before[i].picture) << disposal;
      EXPECT_EQ(after[i].delay, before[i].delay) << disposal;
    }
  }

  // The previous frame without any control extension gets one for the time.
  FrameSpec plain = Frame(0, 0, 4, 4, [](int, int) { return BYTE(0); });
  auto second = MakeImage(4, 4, {White, Red, Blue}, {plain, hidden});
  OptimizeAll(*second, 1 << OptimizeCrop);
  ASSERT_EQ(second->Images().Count(), 1);
  ASSERT_NE(second->Images()[0]->GraphicControl(), nullptr);
  EXPECT_EQ(second->Images()[0]->GraphicControl()->Delay, 30);
  EXPECT_FALSE(second->Images()[0]->Transparent());
}

TEST(ImageOptimize, FrameClearedToTheBackgroundIsNotCropped) {
  // The second frame's disposal clears all of its area, also where it
  // shows the first frame through its transparent pixels.
  FrameSpec a = Frame(0, 0, 6, 6, [](int, int) { return BYTE(1); });
  FrameSpec b = Frame(0, 0, 6, 6, [](int x, int y) { return BYTE(x == 2 && y == 2 ? 2 : 0); });
  b.transparent = 0;
  b.disposal = 2;
  FrameSpec c = Frame(5, 5, 1, 1, [](int, int) { return BYTE(2); });
  auto image = MakeImage(6, 6, {White, Red, Blue}, {a, b, c});
  const auto before = Play(*image);
  OptimizeAll(*image);
  EXPECT_EQ(image->Images()[1]->Width(), 6);
  const auto after = Play(*image);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(after[i].picture, before[i].picture) << i;
}

} // namespace
