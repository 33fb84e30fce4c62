// Drawing a GIF image: a still picture at once, an animation through a
// painter; and stopping the painters.
#include "engine/gif/GIFImage.h"
#include "engine/gif/GIFPainter.h"
#include "platform/base/ScopeExit.h"

#include <chrono>
#include <thread>

namespace {
bool Has(TGIFDrawOptions Options, TGIFDrawOption Option) {
  return (Options & (1u << Option)) != 0;
}

bool SameRect(const TRect &A, const TRect &B) {
  return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}

// Holds the painters' lock for a scope.
struct PaintersLock {
  TThreadList &list;
  TList *items;
  explicit PaintersLock(TThreadList &l) : list(l), items(l.LockList()) {}
  ~PaintersLock() { list.UnlockList(); }
  PaintersLock(const PaintersLock &) = delete;
  PaintersLock &operator=(const PaintersLock &) = delete;
};

// Lets painter threads run their synchronised steps; false when waiting is
// of no use any more (a quit message, or no thread window).
bool LetPaintersRun() {
  if (!ql::FindThreadWindow())
    return false;
  bool quit = false;
  const bool ran = ql::HandleThreadWindowMessages(&quit);
  if (quit)
    return false;
  if (!ran)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  return true;
}
} // namespace

void TGIFImage::Draw(TCanvas &ACanvas, const TRect &Rect) {
  if (FIsDrawing || GetEmpty())
    return;
  FIsDrawing = true;
  const ql::ScopeExit reset([this] { FIsDrawing = false; });

  const bool direct = Has(DrawOptions, goDirectDraw);
  if (FImages->Count() == 1 || !Has(DrawOptions, goAnimate)) {
    (*FImages)[0]->DrawFrame(ACanvas, Rect, Has(DrawOptions, goTransparent),
                             Has(DrawOptions, goTile));
    return;
  }
  if (FBitmap && !direct) {
    DrawCachedBitmap(ACanvas, Rect);
    return;
  }
  PaintersLock lock(FPainters);
  if (FPainter && FPainter->Canvas() == &ACanvas && SameRect(FPainter->Rect(), Rect))
    return;
  PaintStop();
  TCanvas *target = &ACanvas;
  TRect targetRect = Rect;
  if (!direct) {
    // The painter paints into the cached bitmap, which starts as what is
    // under the picture.
    TBitmap *bitmap = NewBitmap();
    targetRect = TRect{0, 0, bitmap->Width(), bitmap->Height()};
    bitmap->Canvas()->CopyRect(targetRect, ACanvas, Rect);
    target = bitmap->Canvas();
  }
  TGIFPainter *painter = PaintStart(*target, targetRect, DrawOptions);
  if (painter && !direct) {
    painter->Start();
    for (;;) {
      if (!FPainter || FPainter != painter || painter->Started() || painter->Terminated())
        break;
      if (!LetPaintersRun())
        break;
    }
  }
  // A synchronous painter has left its last picture in the cached bitmap.
  if (!direct && FBitmap)
    DrawCachedBitmap(ACanvas, Rect);
}

void TGIFImage::DrawCachedBitmap(TCanvas &ACanvas, const TRect &Rect) {
  if (!Has(DrawOptions, goTile)) {
    ACanvas.StretchDraw(Rect, FBitmap.get());
    return;
  }
  const int width = GetWidth(), height = GetHeight();
  if (width <= 0 || height <= 0)
    return;
  for (int y = Rect.top; y < Rect.bottom; y += height)
    for (int x = Rect.left; x < Rect.right; x += width)
      ACanvas.StretchDraw(TRect{x, y, x + width, y + height}, FBitmap.get());
}

TGIFPainter *TGIFImage::PaintStart(TCanvas &ACanvas, const TRect &Rect, TGIFDrawOptions Options) {
  TGIFPainter *painter = nullptr;
  {
    PaintersLock lock(FPainters);
    if (GetEmpty() || Rect.right <= Rect.left || Rect.bottom <= Rect.top) {
      FPainter = nullptr;
      return nullptr;
    }
    if (FImages->Count() == 1)
      Options &= TGIFDrawOptions(~((1u << goAsync) | (1u << goAnimate)));
    painter = new TGIFPainter(&FPainter, this, &ACanvas, Rect, Options);
    FPainters.Add(painter);
    painter->OnStartPaint = OnStartPaint;
    painter->OnPaint = OnPaint;
    painter->OnAfterPaint = OnAfterPaint;
    painter->OnLoop = OnLoop;
    painter->OnEndPaint = OnEndPaint;
    if (painter->Async()) {
      painter->FreeOnTerminate = true;
      painter->SetPriority(TThreadPriority(std::min<int>(ThreadPriority, tpTimeCritical)));
      FPainter = painter;
      painter->Start();
      return painter;
    }
    FPainter = painter;
  }
  // The painting happens here; the painter is gone afterwards.
  std::unique_ptr<TGIFPainter> own(painter);
  painter->Execute();
  return nullptr;
}

void TGIFImage::StopPainter() {
  PaintersLock lock(FPainters);
  if (FPainter)
    FPainter->Stop();
}

void TGIFImage::PaintStop() {
  for (;;) {
    {
      PaintersLock lock(FPainters);
      TGIFPainter *painter = FPainter;
      if (!painter)
        break;
      painter->Stop();
      // A synchronous painter is further up this thread's stack, and a step
      // under way cannot end before this call returns: neither is waited for.
      if (!painter->Async() || painter->FInStep) {
        FPainter = nullptr;
        break;
      }
    }
    if (!LetPaintersRun()) {
      DetachPainters();
      break;
    }
  }
  FreeBitmap();
}

void TGIFImage::StopDraw() {
  for (;;) {
    bool waiting = false;
    {
      PaintersLock lock(FPainters);
      for (int i = lock.items->Count() - 1; i >= 0; --i) {
        auto *painter = static_cast<TGIFPainter *>(lock.items->Items(i));
        painter->Stop();
        if (!painter->Async())
          continue;
        if (painter->FInStep) {
          // Its step is under way further up the stack; it ends without us.
          painter->FImage = nullptr;
          if (FPainter == painter)
            FPainter = nullptr;
          lock.items->Delete(i);
          continue;
        }
        waiting = true;
      }
    }
    if (!waiting)
      break;
    if (!LetPaintersRun()) {
      DetachPainters();
      break;
    }
  }
  FreeBitmap();
}

// Painters that were not waited for end on their own, without the image:
// each is stopped, so its remaining steps do nothing.
void TGIFImage::DetachPainters() {
  PaintersLock lock(FPainters);
  for (int i = lock.items->Count() - 1; i >= 0; --i) {
    auto *painter = static_cast<TGIFPainter *>(lock.items->Items(i));
    painter->Stop();
    painter->FImage = nullptr;
  }
  lock.items->Clear();
  FPainter = nullptr;
}
