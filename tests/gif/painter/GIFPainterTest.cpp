// Playing animations: frames in order with their delays, loop counts,
// disposal methods, synchronous and asynchronous painters, clean stops.
#include "engine/gif/GIFPainter.h"
#include "platform/base/WinSync.h"
#include "platform/shell/WinMessages.h"
#include "tests/gif/painter/PainterFixture.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const COLORREF Red = RGB(255, 0, 0), Green = RGB(0, 255, 0), Blue = RGB(0, 0, 255),
               White = RGB(255, 255, 255), Yellow = RGB(255, 255, 0), Black = RGB(0, 0, 0);

// Turns one option into its bit, so options can be combined with | and removed with & ~.
constexpr TGIFDrawOptions Bit(TGIFDrawOption option) {
  return TGIFDrawOptions(1u << option);
}
constexpr TGIFDrawOptions SyncDirect = Bit(goAnimate) | Bit(goLoop) | Bit(goDirectDraw);
// The tests use this mask where a painter is expected to keep running after Draw returns.
constexpr TGIFDrawOptions AsyncDirect = 0x060F | Bit(goDirectDraw);

// What the painter's events saw, in order.
struct Recorder {
  // Events are recorded as S for start, P with the painter's active frame index for each paint, L
  // for each loop and E for the end, separated by spaces. For example, "S P0 P1 E".
  std::string events;
  std::vector<int> waits;     // LastWait at each OnPaint
  std::vector<DWORD> threads; // thread of each OnPaint
  std::vector<COLORREF> seen; // pixel probe after each frame
  int paints = 0;
  bool ended = false;
  // This is called in OnAfterPaint, so it reads the destination after each frame has been drawn.
  std::function<COLORREF()> probe;

  void Attach(TGIFImage &image) {
    // The events are fired with the painter as sender, which is why the sender is cast to
    // TGIFPainter.
    auto active = [](TObject *sender) {
      return std::to_string(static_cast<TGIFPainter *>(sender)->ActiveImage);
    };
    image.OnStartPaint = [this](TObject *) { events += "S "; };
    image.OnPaint = [this, active](TObject *sender) {
      events += "P" + active(sender) + " ";
      waits.push_back(static_cast<TGIFPainter *>(sender)->LastWait());
      threads.push_back(GetCurrentThreadId());
      ++paints;
    };
    image.OnAfterPaint = [this](TObject *) {
      if (probe)
        seen.push_back(probe());
    };
    image.OnLoop = [this](TObject *) { events += "L "; };
    image.OnEndPaint = [this](TObject *) {
      events += "E";
      ended = true;
    };
  }
};

// The count is read under the list's lock, and the lock is released before returning.
size_t PainterCount(TGIFImage &image) {
  int count = image.Painters().LockList()->Count();
  image.Painters().UnlockList();
  return size_t(count);
}

// Whatever the options, a one-frame image is drawn in place: no events fire and no painter is made
// or listed.
TEST(GIFPainter, OneFrameImageIsDrawnAtOnceWithoutAPainter) {
  TempMachine machine;
  for (TGIFDrawOptions options : {TGIFDrawOptions(0x060F), SyncDirect, AsyncDirect,
                                  TGIFDrawOptions(AsyncDirect | Bit(goLoopContinously))}) {
    auto image = MakeColourAnimation(3, 2, {Red}, 0);
    image->DrawOptions = options;
    Recorder recorder;
    recorder.Attach(*image);
    auto dest = MakeDestination(6, 4, White);
    dest->Canvas()->StretchDraw(TRect{0, 0, 6, 4}, image.get());
    // Pixel (5,3) is the bottom right of the 6x4 rectangle, which proves that the 3x2 frame was
    // stretched over all of it.
    EXPECT_EQ(dest->Canvas()->Pixel(5, 3), Red) << options;
    EXPECT_EQ(recorder.events, "") << options;
    EXPECT_EQ(image->Painter(), nullptr);
    EXPECT_EQ(PainterCount(*image), 0u);
  }
}

TEST(GIFPainter, SynchronousPainterShowsEveryFrameInOrderInsideDraw) {
  TempMachine machine;
  auto image = MakeColourAnimation(2, 2, {Red, Green, Blue}, 1);
  // Removing goLoop makes the three frames play once. Draw returns only after all of them, with
  // every event fired on the calling thread.
  image->DrawOptions = SyncDirect & ~Bit(goLoop);
  Recorder recorder;
  recorder.Attach(*image);
  auto dest = MakeDestination(2, 2, White);
  recorder.probe = [&] { return dest->Canvas()->Pixel(1, 1); };
  dest->Canvas()->Draw(0, 0, image.get());
  EXPECT_EQ(recorder.events, "S P0 P1 P2 E");
  EXPECT_EQ(recorder.seen, (std::vector<COLORREF>{Red, Green, Blue}));
  EXPECT_EQ(recorder.threads, std::vector<DWORD>(3, GetCurrentThreadId()));
  EXPECT_EQ(image->Painter(), nullptr);
  EXPECT_EQ(PainterCount(*image), 0u);
}

TEST(GIFPainter, DelayUnitsAndWaitTimes) {
  struct Units {
    int delay;
    bool synchronous;
    int units;
  };
  // The delay cases show the rules. A delay of 0 becomes 10 units either way. A delay of 1 or 2 is
  // raised to 3, and 3 and 7 are kept. A synchronous delay is capped at 1000 (1500 gives 1000),
  // while an asynchronous one is not.
  for (Units c : {Units{0, true, 10}, Units{0, false, 10}, Units{1, true, 3}, Units{2, false, 3},
                  Units{3, true, 3}, Units{7, false, 7}, Units{1000, true, 1000},
                  Units{1500, true, 1000}, Units{1500, false, 1500}})
    EXPECT_EQ(GIFFrameDelayUnits(c.delay, c.synchronous), c.units)
        << c.delay << " sync " << c.synchronous;
  struct Wait {
    int units, elapsed, speed, ms;
  };
  // Half the time spent since the last wait is made up; speed scales it.
  for (Wait c :
       {Wait{10, 0, 100, 120}, Wait{3, 0, 100, 36}, Wait{10, 0, 200, 60}, Wait{10, 40, 100, 100},
        Wait{10, 41, 100, 100}, Wait{3, 0, 300, 12}, Wait{1, 0, 50, 24}, Wait{1, 100, 100, -38}})
    EXPECT_EQ(GIFWaitTime(c.units, c.elapsed, c.speed), c.ms)
        << c.units << " " << c.elapsed << " " << c.speed;
}

TEST(GIFPainter, WaitsBeforeFramesFollowDelayAndSpeed) {
  TempMachine machine;
  struct Case {
    int delay, speed, least, most;
  };
  // The upper bounds are exact (time spent painting or oversleeping only
  // shortens a wait); the lower ones leave room for slow, loaded machines.
  for (Case c :
       {Case{0, 100, 20, 120}, Case{1, 100, 1, 36}, Case{0, 200, 10, 60}, Case{4, 50, 20, 96}}) {
    auto image = MakeColourAnimation(2, 2, {Red, Green, Blue}, c.delay);
    image->DrawOptions = SyncDirect & ~Bit(goLoop);
    image->AnimationSpeed = c.speed;
    Recorder recorder;
    recorder.Attach(*image);
    auto dest = MakeDestination(2, 2, White);
    dest->Canvas()->Draw(0, 0, image.get());
    ASSERT_EQ(recorder.waits.size(), 3u);
    // Only the waits before the second and third frames are checked.
    for (size_t i = 1; i < 3; ++i) {
      EXPECT_GE(recorder.waits[i], c.least) << c.delay << " at " << c.speed;
      EXPECT_LE(recorder.waits[i], c.most) << c.delay << " at " << c.speed;
    }
  }
}

TEST(GIFPainter, LoopExtensionSetsHowOftenTheFramesPlay) {
  TempMachine machine;
  struct Case {
    int loops; // -1: no loop extension
    TGIFDrawOptions options;
    const char *events;
  };
  // A loop count plays the frames that many times, with an L between passes, but only with goLoop
  // set. Without goLoop, without the extension, or with count 0 or goLoopContinously inside a
  // synchronous Draw, the frames play once.
  for (Case c :
       {Case{2, SyncDirect, "S P0 P1 L P0 P1 E"}, Case{3, SyncDirect, "S P0 P1 L P0 P1 L P0 P1 E"},
        Case{2, TGIFDrawOptions(SyncDirect & ~Bit(goLoop)), "S P0 P1 E"},
        Case{-1, SyncDirect, "S P0 P1 E"},
        // Inside Draw "for ever" cannot be: the frames play once.
        Case{0, SyncDirect, "S P0 P1 E"},
        Case{1, TGIFDrawOptions(SyncDirect | Bit(goLoopContinously)), "S P0 P1 E"}}) {
    auto image = MakeColourAnimation(2, 2, {Red, Green}, 3, c.loops);
    image->DrawOptions = c.options;
    Recorder recorder;
    recorder.Attach(*image);
    auto dest = MakeDestination(2, 2, White);
    dest->Canvas()->Draw(0, 0, image.get());
    EXPECT_EQ(recorder.events, c.events) << "loops " << c.loops << " options " << c.options;
  }
}

// Frames over a 4x4 screen: red everywhere, then patches.
FrameSpec Patch(int left, int top, int size, COLORREF colour, int disposal) {
  FrameSpec spec;
  spec.left = left;
  spec.top = top;
  spec.width = size;
  spec.height = size;
  spec.colours = {colour, Black};
  spec.disposal = disposal;
  spec.delay = 3;
  return spec;
}

TEST(GIFPainter, DisposalTwoRestoresTheBackground) {
  TempMachine machine;
  // Without transparency the area gets the background colour; with it, what
  // was under the picture.
  for (bool transparent : {false, true}) {
    // The three frames are a red full-screen frame that is kept, a blue 2x2 patch at (1,1) with
    // disposal 2, and a green pixel at (0,0). The probe at (2,2) lies inside the blue patch only.
    auto image = MakeAnimation(
        4, 4, {Patch(0, 0, 4, Red, 1), Patch(1, 1, 2, Blue, 2), Patch(0, 0, 1, Green, 1)});
    image->DrawOptions = SyncDirect & ~Bit(goLoop);
    if (transparent)
      image->DrawOptions |= Bit(goTransparent);
    image->DrawBackgroundColor = Yellow;
    Recorder recorder;
    recorder.Attach(*image);
    auto dest = MakeDestination(4, 4, White);
    recorder.probe = [&] { return dest->Canvas()->Pixel(2, 2); };
    dest->Canvas()->Draw(0, 0, image.get());
    // Before the third frame the blue area is cleared. It becomes DrawBackgroundColor (Yellow)
    // when opaque, or the destination's own White when goTransparent is set.
    const COLORREF restored = transparent ? White : Yellow;
    EXPECT_EQ(recorder.seen, (std::vector<COLORREF>{Red, Blue, restored})) << transparent;
    EXPECT_EQ(dest->Canvas()->Pixel(0, 0), Green);
    // Pixel (3,3) lies outside the disposed patch, so the first frame's Red stays there.
    EXPECT_EQ(dest->Canvas()->Pixel(3, 3), Red);
  }
}

TEST(GIFPainter, DisposalThreeRestoresThePreviousPicture) {
  TempMachine machine;
  {
    // After a frame kept in place, the frame of method 3 goes again.
    auto image = MakeAnimation(
        4, 4, {Patch(0, 0, 4, Red, 1), Patch(1, 1, 2, Blue, 3), Patch(0, 0, 1, Green, 1)});
    image->DrawOptions = SyncDirect & ~Bit(goLoop);
    Recorder recorder;
    recorder.Attach(*image);
    auto dest = MakeDestination(4, 4, White);
    recorder.probe = [&] { return dest->Canvas()->Pixel(2, 2); };
    dest->Canvas()->Draw(0, 0, image.get());
    // The blue patch of method 3 is replaced by the Red that was under it before the green frame
    // is drawn.
    EXPECT_EQ(recorder.seen, (std::vector<COLORREF>{Red, Blue, Red}));
    EXPECT_EQ(dest->Canvas()->Pixel(0, 0), Green);
  }
  {
    // After a frame of method 2, the picture from before the method-3 frame
    // (with the restored background) comes back.
    auto image = MakeAnimation(4, 4,
                               {Patch(0, 0, 4, Red, 1), Patch(1, 1, 2, Blue, 2),
                                Patch(0, 0, 1, Green, 3), Patch(3, 3, 1, Black, 1)});
    image->DrawOptions = SyncDirect & ~Bit(goLoop);
    image->DrawBackgroundColor = Yellow;
    Recorder recorder;
    recorder.Attach(*image);
    auto dest = MakeDestination(4, 4, White);
    recorder.probe = [&] { return dest->Canvas()->Pixel(0, 0); };
    dest->Canvas()->Draw(0, 0, image.get());
    // The probe at (0,0) sees Red until the green frame. After it, disposal 3 brings back the Red
    // from before.
    EXPECT_EQ(recorder.seen, (std::vector<COLORREF>{Red, Red, Green, Red}));
    // The blue patch of method 2 left the background colour, and the later method-3 restore keeps
    // that Yellow.
    EXPECT_EQ(dest->Canvas()->Pixel(2, 2), Yellow);
    EXPECT_EQ(dest->Canvas()->Pixel(3, 3), Black);
  }
}

TEST(GIFPainter, PainterEndsWhenItsCanvasLosesTheDeviceContext) {
  TempMachine machine;
  for (bool validate : {false, true}) {
    auto image = MakeAnimation(4, 4, {Patch(0, 0, 4, Red, 2), Patch(1, 1, 2, Blue, 1)});
    image->DrawOptions = SyncDirect & ~Bit(goLoop);
    if (validate)
      image->DrawOptions |= Bit(goValidateCanvas);
    Recorder recorder;
    recorder.Attach(*image);
    auto dest = MakeDestination(4, 4, White);
    // Replacing OnPaint after Attach drops the recorder's P entries, so the events hold only S,
    // plus E when the painter ends normally. The handle is freed after the first frame.
    image->OnPaint = [&](TObject *) { dest->Canvas()->FreeHandle(); };
    dest->Canvas()->Draw(0, 0, image.get());
    // With goValidateCanvas the painter stops without OnEndPaint, and (2,2) keeps the
    // destination's White. Without it, the blue second frame is drawn and E fires.
    EXPECT_EQ(recorder.events, validate ? "S " : "S E") << validate;
    EXPECT_EQ(dest->Canvas()->Pixel(2, 2), validate ? White : Blue) << validate;
  }
}

TEST(GIFPainter, ClearOnLoopRestoresTheBackgroundBeforeEveryPass) {
  TempMachine machine;
  for (bool clear : {false, true}) {
    auto image =
        MakeAnimation(4, 4, {Patch(1, 1, 2, Blue, 1), Patch(0, 0, 1, Green, 1)}, /*loops=*/2);
    image->DrawOptions = SyncDirect;
    if (clear)
      image->DrawOptions |= Bit(goClearOnLoop);
    image->DrawBackgroundColor = Yellow;
    Recorder recorder;
    recorder.Attach(*image);
    auto dest = MakeDestination(4, 4, White);
    recorder.probe = [&] { return dest->Canvas()->Pixel(0, 0); };
    dest->Canvas()->Draw(0, 0, image.get());
    // Without clearing, (0,0) is White until the green frame and then stays Green. With
    // goClearOnLoop, the Yellow background comes back before each pass, including the first.
    const std::vector<COLORREF> expected = clear
                                               ? std::vector<COLORREF>{Yellow, Green, Yellow, Green}
                                               : std::vector<COLORREF>{White, Green, Green, Green};
    EXPECT_EQ(recorder.seen, expected) << clear;
  }
}

TEST(GIFPainter, AnErrorWhilePaintingEndsThePainterAndGoesToTheWarningHandler) {
  TempMachine machine;
  for (TGIFDrawOptions options : {SyncDirect, AsyncDirect}) {
    auto image = MakeColourAnimation(2, 2, {Red, Green}, 3);
    image->DrawOptions = options;
    std::string warning;
    image->OnWarning = [&](TObject *, int, const std::string &message) { warning = message; };
    int paints = 0;
    // The second paint throws, so only the first, red frame reaches the destination.
    image->OnPaint = [&](TObject *) {
      if (++paints == 2)
        throw EInvalidGraphic("painting failed");
    };
    auto dest = MakeDestination(2, 2, White);
    dest->Canvas()->Draw(0, 0, image.get());
    // Pumping lets an asynchronous painter finish. For both modes the painter must be gone from
    // Painter() and from the list, and the exception's message must reach OnWarning.
    ASSERT_TRUE(
        PumpUntil([&] { return image->Painter() == nullptr && PainterCount(*image) == 0; }));
    EXPECT_EQ(warning, "painting failed") << options;
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(dest->Canvas()->Pixel(0, 0), Red);
  }
}

TEST(GIFPainter, QuitMessageEndsASynchronousPainterAndStaysQueued) {
  TempMachine machine;
  auto image = MakeColourAnimation(2, 2, {Red, Green}, 200);
  image->DrawOptions = SyncDirect;
  Recorder recorder;
  recorder.Attach(*image);
  auto dest = MakeDestination(2, 2, White);
  // The quit message is queued before Draw, so the synchronous painter meets it before its first
  // frame. It paints nothing and leaves the message, with its exit code 5 in wParam, in the queue.
  PostQuitMessage(5);
  dest->Canvas()->Draw(0, 0, image.get());
  EXPECT_EQ(recorder.paints, 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 5u);
}

TEST(GIFPainter, AsynchronousPainterPaintsOnTheMainThreadAndStopsCleanly) {
  TempMachine machine;
  auto image = MakeColourAnimation(2, 2, {Red, Green}, 3);
  image->DrawOptions = AsyncDirect | Bit(goLoopContinously);
  Recorder recorder;
  recorder.Attach(*image);
  auto dest = MakeDestination(4, 4, White);
  const TRect rect{0, 0, 2, 2};
  dest->Canvas()->StretchDraw(rect, image.get());
  TGIFPainter *painter = image->Painter();
  ASSERT_NE(painter, nullptr);
  // At least two passes of the looping animation are awaited. Every paint must have run on this
  // thread.
  ASSERT_TRUE(PumpUntil([&] { return recorder.paints >= 4; }));
  EXPECT_EQ(recorder.threads, std::vector<DWORD>(recorder.threads.size(), GetCurrentThreadId()));
  EXPECT_EQ(recorder.events.substr(0, 8), "S P0 P1 ");

  // The same canvas and rectangle: the painter there goes on.
  dest->Canvas()->StretchDraw(rect, image.get());
  EXPECT_EQ(image->Painter(), painter);
  EXPECT_EQ(PainterCount(*image), 1u);
  // Another rectangle: the old painter is stopped, a new one starts.
  dest->Canvas()->StretchDraw(TRect{2, 2, 4, 4}, image.get());
  EXPECT_NE(image->Painter(), nullptr);
  EXPECT_EQ(PainterCount(*image), 1u);
  // The new painter draws in {2,2,4,4}, so pixel (3,3) leaves White once it runs.
  ASSERT_TRUE(PumpUntil([&] { return dest->Canvas()->Pixel(3, 3) != White; }));

  image->PaintStop();
  EXPECT_EQ(image->Painter(), nullptr);
  EXPECT_EQ(PainterCount(*image), 0u);
  const int paints = recorder.paints;
  // After PaintStop, 30 ms of pumped messages must bring no further paint.
  PumpFor(30);
  EXPECT_EQ(recorder.paints, paints);
}

TEST(GIFPainter, AsynchronousPainterPlaysTheLoopCountAndEndsByItself) {
  TempMachine machine;
  // The loop count is 2 and goLoop is not added, yet the asynchronous painter plays both passes
  // and then ends by itself. The last frame's Green stays drawn.
  auto image = MakeColourAnimation(2, 2, {Red, Green}, 3, 2);
  image->DrawOptions = AsyncDirect;
  Recorder recorder;
  recorder.Attach(*image);
  auto dest = MakeDestination(2, 2, White);
  dest->Canvas()->Draw(0, 0, image.get());
  ASSERT_TRUE(PumpUntil([&] { return recorder.ended && image->Painter() == nullptr; }));
  EXPECT_EQ(recorder.events, "S P0 P1 L P0 P1 E");
  EXPECT_EQ(PainterCount(*image), 0u);
  EXPECT_EQ(dest->Canvas()->Pixel(1, 1), Green);
}

TEST(GIFPainter, AsynchronousLoopCountZeroRepeatsUntilStopped) {
  TempMachine machine;
  // A loop count of 0 keeps repeating until StopDraw, and the painter never ends on its own.
  auto image = MakeColourAnimation(2, 2, {Red, Green}, 3, 0);
  image->DrawOptions = AsyncDirect;
  Recorder recorder;
  recorder.Attach(*image);
  auto dest = MakeDestination(2, 2, White);
  dest->Canvas()->Draw(0, 0, image.get());
  ASSERT_TRUE(PumpUntil([&] { return recorder.paints >= 6; }));
  EXPECT_FALSE(recorder.ended);
  image->StopDraw();
  EXPECT_EQ(PainterCount(*image), 0u);
}

TEST(GIFPainter, SpeedZeroHoldsAnAsynchronousPainterAtItsFirstWait) {
  TempMachine machine;
  auto image = MakeColourAnimation(2, 2, {Red, Green}, 1);
  image->DrawOptions = AsyncDirect | Bit(goLoopContinously);
  // At speed 0 the painter draws the first frame and then waits with no end. After 100 ms there is
  // still one paint, and the destination still shows the first frame's Red.
  image->AnimationSpeed = 0;
  Recorder recorder;
  recorder.Attach(*image);
  auto dest = MakeDestination(2, 2, White);
  dest->Canvas()->Draw(0, 0, image.get());
  ASSERT_TRUE(PumpUntil([&] { return recorder.paints == 1; }));
  PumpFor(100);
  EXPECT_EQ(recorder.paints, 1);
  EXPECT_EQ(dest->Canvas()->Pixel(0, 0), Red);
  image->StopDraw();
  EXPECT_EQ(PainterCount(*image), 0u);
}

TEST(GIFPainter, AnimationOfEmptyFramesEndsInsteadOfRepeatingForEver) {
  TempMachine machine;
  // The width and height stay 0, so both frames are empty. Even with goLoopContinously the painter
  // ends with no paint rather than cycling.
  FrameSpec empty;
  empty.colours = {Red, Black};
  empty.disposal = 1;
  auto image = MakeAnimation(2, 2, {empty, empty}, 0);
  image->DrawOptions = 0x060F | Bit(goLoopContinously);
  Recorder recorder;
  recorder.Attach(*image);
  auto dest = MakeDestination(2, 2, White);
  dest->Canvas()->Draw(0, 0, image.get());
  ASSERT_TRUE(PumpUntil([&] { return recorder.ended && image->Painter() == nullptr; }));
  EXPECT_EQ(recorder.events, "S E");
  EXPECT_EQ(PainterCount(*image), 0u);
}

TEST(GIFPainter, DrawWithoutDirectShowsTheFirstFrameThroughTheCachedBitmap) {
  TempMachine machine;
  auto image = MakeColourAnimation(2, 2, {Red, Green}, 3);
  // Without goDirectDraw, StretchDraw shows the first frame at once and leaves a painter running
  // in the background.
  image->DrawOptions = 0x060F | Bit(goLoopContinously);
  auto dest = MakeDestination(4, 4, White);
  dest->Canvas()->StretchDraw(TRect{0, 0, 4, 4}, image.get());
  EXPECT_EQ(dest->Canvas()->Pixel(3, 3), Red);
  EXPECT_NE(image->Painter(), nullptr);
  // The image goes while its painter runs: it is stopped and waited for.
  image.reset();
  // Messages the painter may have posted are handled after the image is gone.
  PumpFor(30);
}

TEST(GIFPainter, TiledDrawRepeatsTheCachedPictureAtScreenSize) {
  TempMachine machine;
  FrameSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.colours = {Red, Blue};
  // Only pixel (0,0) is Blue, and it is opaque because no transparent index is given.
  spec.pixel = [](int x, int y) { return x == 0 && y == 0 ? 1 : 0; };
  spec.disposal = 1;
  spec.delay = 3;
  for (bool tile : {false, true}) {
    auto image = MakeAnimation(2, 2, {spec, spec});
    image->DrawOptions = 0x060F | Bit(goLoopContinously);
    if (tile)
      image->DrawOptions |= Bit(goTile);
    auto dest = MakeDestination(4, 4, White);
    // The first call starts the painter, the second shows its cached picture.
    for (int call = 0; call < 2; ++call) {
      dest->Canvas()->StretchDraw(TRect{0, 0, 4, 4}, image.get());
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          // Stretched over 4x4, the blue pixel fills the top-left 2x2. Tiled, the 2x2 picture
          // repeats unscaled, so Blue falls on every even x and even y.
          const bool blue = tile ? x % 2 == 0 && y % 2 == 0 : x < 2 && y < 2;
          EXPECT_EQ(dest->Canvas()->Pixel(x, y), blue ? Blue : Red)
              << "tile " << tile << " call " << call << " at " << x << "," << y;
        }
    }
  }
}

TEST(GIFPainter, ImageDestroyedWhilePaintersRunStopsThemAll) {
  TempMachine machine;
  auto image = MakeColourAnimation(2, 2, {Red, Green}, 3);
  image->DrawOptions = AsyncDirect | Bit(goLoopContinously);
  int paints = 0;
  image->OnPaint = [&](TObject *) { ++paints; };
  auto dest = MakeDestination(4, 4, White);
  // Two painters of one image on two places.
  image->PaintStart(*dest->Canvas(), TRect{0, 0, 2, 2}, image->DrawOptions);
  image->PaintStart(*dest->Canvas(), TRect{2, 2, 4, 4}, image->DrawOptions);
  EXPECT_EQ(PainterCount(*image), 2u);
  ASSERT_TRUE(PumpUntil([&] { return paints >= 4; }));
  image.reset();
  const int seen = paints;
  PumpFor(30);
  EXPECT_EQ(paints, seen);
}

} // namespace
