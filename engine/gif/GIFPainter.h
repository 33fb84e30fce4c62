#pragma once
// The painter of an animated GIF image: shows the frames in turn with their
// delays, disposal methods and loop count, on a thread of its own or inside
// the drawing call.
#include "engine/gif/GIFImage.h"
#include "platform/vcl/Classes.h"

#include <memory>

// A delay unit of the frames lasts 12 ms; a frame without a delay shows for
// 10 units; shorter delays than 3 units are raised to 3; a synchronous
// painter waits at most 1000 units for one frame.
constexpr int GIFDelayMs = 12;
constexpr int GIFDefaultDelay = 10;
constexpr int GIFMinimumDelay = 3;
constexpr int GIFMaximumDelay = 1000;

// The units a frame with Delay shows for.
int GIFFrameDelayUnits(int Delay, bool Synchronous);
// Milliseconds to wait for Units at Speed percent, when Elapsed ms passed
// since the previous wait ended (half of it is made up). Speed above 0.
int GIFWaitTime(int Units, int Elapsed, int Speed);

class TGIFPainter : public TThread {
public:
  // Made suspended, for the painter reference PainterRef of Image.
  TGIFPainter(TGIFPainter **PainterRef, TGIFImage *Image, TCanvas *Canvas, const TRect &Rect,
              TGIFDrawOptions Options);
  ~TGIFPainter() override;

  // Lets an asynchronous painter run.
  void Start();
  // Ends the painting: terminate, wake a waiting painter, normal priority,
  // and let a painter that never ran run to its end.
  void Stop();
  // The painting; a synchronous painter runs it in the caller's thread.
  void Execute() override;

  bool Async() const { return FAsync; }
  TGIFImage *Image() const { return FImage; }
  TCanvas *Canvas() const { return FCanvas; }
  const TRect &Rect() const { return FRect; }
  TGIFDrawOptions DrawOptions() const { return FDrawOptions; }
  int AnimationSpeed() const { return FAnimationSpeed; }
  // Set once a frame has been painted.
  bool Started() const { return FStarted; }
  // Length of the last wait before a frame, in ms (0 for none or without
  // limit).
  int LastWait() const { return FWaitLength; }

  // Frame being shown: -1 before the first and after the last. Event
  // handlers may change it to choose the next frame.
  int ActiveImage = -1;
  int Disposal = 1;
  int OldDisposal = 1;
  TNotifyEvent OnStartPaint, OnPaint, OnAfterPaint, OnLoop, OnEndPaint;

protected:
  void DoTerminate() override;

private:
  friend class TGIFImage;
  // Runs Step on the main thread (asynchronous) or here, unless terminated.
  void Step(const std::function<void()> &Method);
  void Fire(const TNotifyEvent &Event);
  void MakeBuffers();
  TColor BufferColor();
  void RunPass();
  bool ShowFrame(int &WaitUnits, int &LoopCount, int &LoopStart, bool &LoopSeen);
  void Wait(int Units);
  void WaitSynchronous(int Milliseconds);
  void PaintFrame(TGIFSubImage *Frame);
  void DrawOnTarget(TGIFSubImage *Frame, TCanvas &Target, const TRect &Area);
  void RestoreBackground(TGIFSubImage *Frame);
  void RestoreArea(const TRect &Area, bool Fill, TColor FillColor);
  // Leaves the image's list and frees the buffers and the event.
  void Finish();

  TGIFPainter **FPainterRef;
  TGIFImage *FImage;
  TCanvas *FCanvas;
  TRect FRect;
  TGIFDrawOptions FDrawOptions;
  int FAnimationSpeed;
  bool FAsync;
  std::unique_ptr<TBitmap> FBackBuffer, FFrameBuffer, FBackground;
  HDC FValidDC = nullptr;
  bool FRestart = false;
  bool FStarted = false;
  bool FFinished = false;
  // Set while a step runs (on the main thread for an asynchronous painter):
  // whoever stops the painter from inside a step cannot wait for it.
  bool FInStep = false;
  HANDLE FEvent = nullptr;
  // Start of the previous wait (timeGetTime) and its length in ms.
  DWORD FWaitStart = 0;
  int FWaitLength = 0;
};
