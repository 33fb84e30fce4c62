/*
 * Plays a GIF image's frames onto a canvas, either on the calling thread or on its own thread,
 * where every image and canvas access runs through Synchronize. Execute runs passes of RunPass;
 * each pass moves ActiveImage through ShowFrame, which waits out the previous frame's delay and
 * then paints through PaintFrame, either straight onto the canvas or through the buffers
 * MakeBuffers built. The painter shares the image's painter list and its owner's current-painter
 * pointer. Finish, run once, clears both under the list's lock, closes the wake event and drops
 * the buffers.
 */
#include "engine/gif/GIFPainter.h"

#include "engine/gif/dib/GdiAdapter.h"
#include "platform/base/ScopeExit.h"
#include "platform/base/WinSync.h"
#include "platform/gdi/GdiDc.h"
#include "platform/shell/MmSystem.h"
#include "platform/shell/WinMessages.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
// The repeat count of a loop extension.
bool GIFLoopCount(TGIFExtension *Extension, int &Loops) {
  // Loops is left untouched when the extension is of another kind.
  auto *loop = dynamic_cast<TGIFAppExtNSLoop *>(Extension);
  if (loop)
    Loops = loop->Loops;
  return loop != nullptr;
}

bool Has(TGIFDrawOptions Options, TGIFDrawOption Option) {
  return (Options & (1u << Option)) != 0;
}

int RectWidth(const TRect &R) {
  return R.right - R.left;
}
int RectHeight(const TRect &R) {
  return R.bottom - R.top;
}

bool IsDeviceContext(HDC Dc) {
  DWORD type = GetObjectType(Dc);
  return type == OBJ_DC || type == OBJ_MEMDC;
}

// A 24-bit bitmap of the rectangle's size holding the canvas's pixels there.
std::unique_ptr<TBitmap> CopyOf(TCanvas &Canvas, const TRect &Rect) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(RectWidth(Rect), RectHeight(Rect));
  bitmap->Canvas()->CopyRect(TRect{0, 0, RectWidth(Rect), RectHeight(Rect)}, Canvas, Rect);
  return bitmap;
}
} // namespace

// Delay 0 becomes GIFDefaultDelay and smaller delays are raised to GIFMinimumDelay; only a
// synchronous painter is capped at GIFMaximumDelay.
int GIFFrameDelayUnits(int Delay, bool Synchronous) {
  if (Delay == 0)
    return GIFDefaultDelay;
  if (Delay < GIFMinimumDelay)
    return GIFMinimumDelay;
  if (Synchronous && Delay > GIFMaximumDelay)
    return GIFMaximumDelay;
  return Delay;
}

int GIFWaitTime(int Units, int Elapsed, int Speed) {
  // Half the time already spent since the last wait is taken off, and Speed scales the result as a
  // percentage: a due of 90 ms gives 45 ms at Speed 200 and 180 ms at Speed 50. The 64-bit product
  // keeps large unit counts from overflowing.
  long long due = (long long)Units * GIFDelayMs - Elapsed / 2;
  return int(due * 100 / Speed);
}

TGIFPainter::TGIFPainter(TGIFPainter **PainterRef, TGIFImage *Image, TCanvas *Canvas,
                         const TRect &Rect, TGIFDrawOptions Options)
    : TThread(true), FPainterRef(PainterRef), FImage(Image), FCanvas(Canvas), FRect(Rect),
      FDrawOptions(Options), FAnimationSpeed(Image->AnimationSpeed), FAsync(Has(Options, goAsync)) {
  // The buffers copy the canvas now, on the creating thread, before any frame is painted.
  MakeBuffers();
  // The wake event exists only for an async animation of several frames whose speed is not
  // negative; Wait skips waiting without it.
  if (FAsync && Has(Options, goAnimate) && Image->Images().Count() > 1 && FAnimationSpeed >= 0)
    FEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

TGIFPainter::~TGIFPainter() {
  // A painter freed before Finish ran is stopped and waited for first, so its thread no longer
  // touches the image or the buffers.
  if (!FFinished) {
    TerminateAndWait();
    Finish();
  }
}

// Restoring needs the picture under the image (disposal 2 with transparency)
// and a buffer to build each picture in (disposal 2 and 3).
void TGIFPainter::MakeBuffers() {
  // Clearing on each loop restores the whole buffer, so it needs the same buffers as disposal 2.
  bool restores = Has(FDrawOptions, goClearOnLoop);
  bool keeps = false;
  TGIFImageList &frames = FImage->Images();
  for (int i = 0; i < frames.Count(); ++i) {
    if (TGIFGraphicControlExtension *control = frames[i]->GraphicControl()) {
      restores = restores || control->Disposal() == 2;
      keeps = keeps || control->Disposal() == 3;
    }
  }
  // An empty rectangle gets no buffers, and PaintFrame then draws straight onto the canvas.
  if (RectWidth(FRect) <= 0 || RectHeight(FRect) <= 0)
    return;
  if (restores && Has(FDrawOptions, goTransparent))
    FBackground = CopyOf(*FCanvas, FRect);
  if (!restores && !keeps)
    return;
  const TColor color = BufferColor();
  // The back buffer starts as the canvas's present picture, so the first frames are drawn over
  // what is already there.
  FBackBuffer = CopyOf(*FCanvas, FRect);
  FBackBuffer->Canvas()->Brush.Color = color;
  FBackBuffer->Canvas()->Brush.Style = bsSolid;
  FFrameBuffer = std::make_unique<TBitmap>();
  FFrameBuffer->SetPixelFormat(pf24bit);
  FFrameBuffer->SetSize(RectWidth(FRect), RectHeight(FRect));
  FFrameBuffer->Canvas()->Brush.Color = color;
  FFrameBuffer->Canvas()->Brush.Style = bsSolid;
}

// The draw background colour wins; without a global colour map the window colour is used,
// otherwise the image's background colour.
TColor TGIFPainter::BufferColor() {
  if (FImage->DrawBackgroundColor != clNone)
    return TColor(FImage->DrawBackgroundColor);
  if (FImage->GlobalColorMap().Count() == 0)
    return TColor(ColorToRGB(clWindow));
  return TColor(FImage->BackgroundColor());
}

void TGIFPainter::Start() {
  TThread::Start();
}

// Setting the event ends a timed or endless wait at once, and a suspended async thread is resumed
// so that it can see Terminated and end.
void TGIFPainter::Stop() {
  Terminate();
  if (FEvent)
    SetEvent(FEvent);
  SetPriority(tpNormal);
  if (FAsync && Suspended())
    TThread::Start();
}

// Every image and canvas access goes through here: an async painter runs it on the main thread
// through Synchronize, and nothing runs once terminated. FInStep, cleared even when Method throws,
// tells the image's stop calls that a step is on the stack.
void TGIFPainter::Step(const std::function<void()> &Method) {
  auto guarded = [&] {
    if (Terminated())
      return;
    FInStep = true;
    const ql::ScopeExit leave([this] { FInStep = false; });
    Method();
  };
  if (FAsync)
    Synchronize(guarded);
  else
    guarded();
}

void TGIFPainter::Fire(const TNotifyEvent &Event) {
  if (Event)
    Step([&] { Event(this); });
}

void TGIFPainter::Execute() {
  // Timing starts here, so the first wait counts from the start of painting.
  FWaitStart = timeGetTime();
  FWaitLength = 0;
  try {
    if (Has(FDrawOptions, goValidateCanvas))
      Step([this] { FValidDC = FCanvas->Handle(); });
    FRestart = true;
    // A pass that sets FRestart is run again from the start unless the painter has been stopped.
    while (FRestart && !Terminated())
      RunPass();
  } catch (const std::exception &e) {
    // The painting ends; the image hears why.
    Terminate();
    std::string message = e.what();
    auto report = [this, &message] {
      if (FImage)
        FImage->Warning(FImage, 1, message);
    };
    try {
      if (FAsync)
        Synchronize(report);
      else
        report();
    } catch (...) {
      // nobody to tell
    }
  }
}

void TGIFPainter::RunPass() {
  ActiveImage = 0;
  Fire(OnStartPaint);
  FRestart = false;
  // A count of 1 plays the frames once until a loop extension sets it; -1 is never decremented, so
  // it never reaches zero and looping goes on until the painter is stopped.
  int loopCount = 1;
  int loopStart = 0;
  bool loopSeen = false;
  OldDisposal = 1;
  // A synchronous painter waits one unit before its first frame; an async one shows it at once.
  int waitUnits = FAsync ? 0 : 1;
  const bool animate = Has(FDrawOptions, goAnimate);
  // A painter inside the drawing call must come back to its caller.
  const bool forever = FAsync && Has(FDrawOptions, goLoopContinously);
  for (;;) {
    bool shown = false;
    while (!Terminated() && !FRestart) {
      if (!ShowFrame(waitUnits, loopCount, loopStart, loopSeen))
        break;
      shown = true;
      if (!animate)
        break;
    }
    if (loopCount > 0)
      --loopCount;
    // A pass that showed nothing (an empty frame at the loop start) would
    // repeat without a wait.
    if (Terminated() || !shown || !animate || !Has(FDrawOptions, goLoop) ||
        (loopCount == 0 && !forever))
      break;
    Fire(OnLoop);
    // Later loops start at the frame that carried the loop extension, not at frame 0.
    ActiveImage = loopStart;
  }
  // -1 marks that no frame is current while the end handlers run.
  ActiveImage = -1;
  Fire(OnEndPaint);
}

// Shows frame ActiveImage; false when there is none to show.
bool TGIFPainter::ShowFrame(int &WaitUnits, int &LoopCount, int &LoopStart, bool &LoopSeen) {
  // Looked up afresh in each step, because between steps the image may lose frames or the painter
  // may lose its image.
  auto frameAt = [this]() -> TGIFSubImage * {
    if (!FImage || ActiveImage < 0 || ActiveImage >= FImage->Images().Count())
      return nullptr;
    TGIFSubImage *frame = FImage->Images()[ActiveImage];
    return frame->IsEmpty() ? nullptr : frame;
  };
  bool present = false;
  // The bitmap is made before the wait, so that the wait takes in its cost.
  Step([&] {
    TGIFSubImage *frame = frameAt();
    present = frame != nullptr;
    if (present && WaitUnits > 0)
      frame->GetBitmap();
  });
  if (!present)
    return false;
  if (WaitUnits > 0)
    Wait(WaitUnits);
  if (Terminated())
    return false;
  const int shown = ActiveImage;
  Fire(OnPaint);
  bool painted = false;
  Step([&] {
    TGIFSubImage *frame = frameAt();
    if (!frame)
      return;
    painted = true;
    // A frame without a graphic control extension counts as disposal 1.
    Disposal = 1;
    TGIFExtensionList &extensions = frame->Extensions();
    for (int i = 0; i < extensions.Count(); ++i) {
      TGIFExtension *extension = extensions.Extensions(i);
      int loops = 0;
      // Only the first loop extension of the whole painting counts. A synchronous painter that
      // reads 0 repeats plays once; with Loops 2 it plays two passes.
      if (!LoopSeen && GIFLoopCount(extension, loops)) {
        LoopSeen = true;
        LoopCount = loops == 0 && FAsync ? -1 : loops;
        LoopStart = ActiveImage;
      } else if (auto *control = dynamic_cast<TGIFGraphicControlExtension *>(extension)) {
        Disposal = control->Disposal();
      }
    }
    PaintFrame(frame);
    OldDisposal = Disposal;
    TGIFGraphicControlExtension *control = frame->GraphicControl();
    // This frame's delay is the wait before the next frame.
    WaitUnits = GIFFrameDelayUnits(control ? control->Delay : 0, !FAsync);
  });
  if (!painted)
    return false;
  Fire(OnAfterPaint);
  // ActiveImage advances only if no handler moved it, so OnPaint and OnAfterPaint can jump to
  // another frame.
  if (ActiveImage == shown)
    ++ActiveImage;
  return true;
}

void TGIFPainter::Wait(int Units) {
  const DWORD now = timeGetTime();
  // The time since the last wait began, less the wait itself, is the time spent painting: 130 ms
  // since FWaitStart after a 100 ms wait gives 30.
  const int elapsed = std::max(0, int(now - FWaitStart) - FWaitLength);
  FWaitStart = now;
  FWaitLength = 0;
  if (FAsync) {
    // A negative speed shows frames back to back; speed 0 pauses until Stop sets the event.
    if (FAnimationSpeed < 0 || !FEvent)
      return;
    if (FAnimationSpeed == 0) {
      WaitForSingleObject(FEvent, INFINITE);
      return;
    }
    FWaitLength = std::max(0, GIFWaitTime(Units, elapsed, FAnimationSpeed));
    WaitForSingleObject(FEvent, DWORD(FWaitLength));
    return;
  }
  // A synchronous painter with a speed of 0 or less waits 12000 ms, and every synchronous wait is
  // at least 1 ms.
  const int ms = FAnimationSpeed <= 0 ? 12000 : GIFWaitTime(Units, elapsed, FAnimationSpeed);
  FWaitLength = std::max(1, ms);
  WaitSynchronous(FWaitLength);
}

// Waits in slices, handling the caller's messages between them; a quit
// message is left for the caller's loop and ends the painting.
void TGIFPainter::WaitSynchronous(int Milliseconds) {
  int remaining = Milliseconds;
  while (remaining > 0 && !Terminated()) {
    // A wait of 250 ms runs in slices of 100, 100 and 50 ms, so termination and messages are
    // noticed between slices.
    const int slice = std::min(remaining, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    remaining -= slice;
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam));
        Terminate();
        return;
      }
      DispatchMessageA(&msg);
    }
  }
}

void TGIFPainter::DrawOnTarget(TGIFSubImage *Frame, TCanvas &Target, const TRect &Area) {
  Frame->DrawFrame(Target, Area, Has(FDrawOptions, goTransparent), Has(FDrawOptions, goTile));
}

void TGIFPainter::PaintFrame(TGIFSubImage *Frame) {
  if (!FBackBuffer) {
    DrawOnTarget(Frame, *FCanvas, FRect);
    FStarted = true;
    return;
  }
  // When the canvas handle taken at the start is no longer a device context, the painting ends.
  if (Has(FDrawOptions, goValidateCanvas) && FValidDC && !IsDeviceContext(FValidDC)) {
    Terminate();
    return;
  }
  HDC dc = FCanvas->Handle();
  HPALETTE palette = Frame->Palette();
  // A frame without a palette draws with the stock default palette, and the old palette goes back
  // when the frame is done.
  if (!palette)
    palette = HPALETTE(GetStockObject(DEFAULT_PALETTE));
  HPALETTE oldPalette = SelectPalette(dc, palette, FALSE);
  RealizePalette(dc);
  const ql::ScopeExit putBack([dc, oldPalette] {
    if (oldPalette)
      SelectPalette(dc, oldPalette, FALSE);
  });

  const TRect buffer{0, 0, RectWidth(FRect), RectHeight(FRect)};
  // With goClearOnLoop the whole buffer is restored before frame 0; it is filled with the buffer
  // colour unless drawing is transparent.
  if (Has(FDrawOptions, goClearOnLoop) && ActiveImage == 0)
    RestoreArea(buffer, !Has(FDrawOptions, goTransparent), BufferColor());
  switch (Disposal) {
  case 0:
  case 1:
  case 2:
    // The back buffer keeps the frame, so the next frame is drawn on top of it; with disposal 2
    // the frame's area is restored in it only after the canvas has been updated.
    DrawOnTarget(Frame, *FBackBuffer->Canvas(), buffer);
    FCanvas->CopyRect(FRect, *FBackBuffer->Canvas(), buffer);
    if (Disposal == 2)
      RestoreBackground(Frame);
    break;
  case 3:
    // After a plain frame the back buffer already holds the picture from before this frame, so the
    // frame goes straight to the canvas and the buffer stays unchanged.
    if (OldDisposal == 2 || OldDisposal == 3) {
      // The back buffer keeps the picture from before this frame.
      FFrameBuffer->Canvas()->CopyRect(buffer, *FBackBuffer->Canvas(), buffer);
      DrawOnTarget(Frame, *FFrameBuffer->Canvas(), buffer);
      FCanvas->CopyRect(FRect, *FFrameBuffer->Canvas(), buffer);
    } else {
      DrawOnTarget(Frame, *FCanvas, FRect);
    }
    break;
  default:
    break;
  }
  FStarted = true;
}

void TGIFPainter::RestoreArea(const TRect &Area, bool Fill, TColor FillColor) {
  TCanvas &canvas = *FBackBuffer->Canvas();
  // Transparent restoring copies back the saved picture from under the image; without that picture
  // the area is filled.
  if (!Fill && FBackground) {
    canvas.CopyRect(Area, *FBackground->Canvas(), Area);
    return;
  }
  canvas.Brush.Color = FillColor;
  canvas.Brush.Style = bsSolid;
  canvas.FillRect(Area);
}

// The frame's area of the back buffer goes back to what was under the image.
void TGIFPainter::RestoreBackground(TGIFSubImage *Frame) {
  const bool transparent = Has(FDrawOptions, goTransparent);
  const int width = RectWidth(FRect), height = RectHeight(FRect);
  const int screenWidth = FImage->GetWidth(), screenHeight = FImage->GetHeight();
  if (screenWidth <= 0 || screenHeight <= 0)
    return;
  if (!Has(FDrawOptions, goTile)) {
    // Frame coordinates are scaled from screen size to rectangle size: Left 10 on a 100-wide
    // screen drawn 200 wide gives 20.
    const TRect area{MulDivInt(Frame->Left(), width, screenWidth),
                     MulDivInt(Frame->Top(), height, screenHeight),
                     MulDivInt(Frame->Left() + Frame->Width(), width, screenWidth),
                     MulDivInt(Frame->Top() + Frame->Height(), height, screenHeight)};
    RestoreArea(area, !transparent, BufferColor());
    return;
  }
  const bool partial = Frame->Width() != screenWidth && Frame->Height() != screenHeight;
  if (!transparent && !partial)
    return;
  const TColor fillColor =
      FImage->DrawBackgroundColor != clNone ? TColor(FImage->DrawBackgroundColor) : BufferColor();
  // With tiling, the frame's area is restored in every tile, stepping by the screen size from the
  // frame's own offset.
  for (int y = Frame->Top(); y < height; y += screenHeight)
    for (int x = Frame->Left(); x < width; x += screenWidth)
      RestoreArea(TRect{x, y, x + Frame->Width(), y + Frame->Height()}, !transparent, fillColor);
}

void TGIFPainter::DoTerminate() {
  try {
    // Finish takes the image's painter lock and clears shared state, so it runs on the main thread
    // while that thread can still answer.
    Synchronize([this] { Finish(); });
  } catch (...) {
    // Without the thread window the painter still leaves its image.
    Finish();
  }
  TThread::DoTerminate();
}

void TGIFPainter::Finish() {
  // Both the destructor and DoTerminate call this, and only the first call acts.
  if (FFinished)
    return;
  FFinished = true;
  if (FImage) {
    TThreadList &painters = FImage->Painters();
    painters.LockList();
    // The owner's pointer is cleared only while it still names this painter, so a newer painter
    // stays registered.
    if (FPainterRef && *FPainterRef == this)
      *FPainterRef = nullptr;
    painters.Remove(this);
    painters.UnlockList();
  }
  // With the image cleared, any later step finds no frame and paints nothing.
  FImage = nullptr;
  FCanvas = nullptr;
  FBackBuffer.reset();
  FFrameBuffer.reset();
  FBackground.reset();
  if (FEvent)
    CloseHandle(FEvent);
  FEvent = nullptr;
}
