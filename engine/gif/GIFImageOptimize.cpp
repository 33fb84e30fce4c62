// The image's maintenance pass: colour maps sorted by use, unused
// transparency and needless disposal dropped, frames merged with the frame
// shown before them and cropped to what they change, and extensions that
// change nothing on screen removed.
#include "engine/gif/GIFExtension.h"
#include "engine/gif/GIFImage.h"
#include "engine/gif/dib/GdiAdapter.h"

#include <algorithm>

namespace {

const TRect NoRect{0, 0, 0, 0};
const char Optimizing[] = "Optimizing...";

bool Has(TGIFOptimizeOptions Options, TGIFOptimizeOption Option) {
  return (Options & (1 << Option)) != 0;
}

int DisposalOf(TGIFSubImage *frame) {
  TGIFGraphicControlExtension *control = frame->GraphicControl();
  return control ? control->Disposal() : 0;
}

bool IsInvisible(TGIFSubImage &frame) {
  const BYTE index = frame.GraphicControl()->TransparentColorIndex;
  const BYTE *p = frame.Data();
  return std::all_of(p, p + frame.PixelCount(), [index](BYTE b) { return b == index; });
}

bool Contains(const TRect &outer, const TRect &inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Frees an extension of a frame; the frame forgets it first when it is its
// graphic control extension.
void DeleteExtension(TGIFSubImage *frame, int index) {
  TGIFExtension *extension = frame->Extensions().Extensions(index);
  if (extension == frame->GraphicControl()) {
    frame->SetGraphicControl(nullptr);
    frame->SetTransparentFlag(false);
  }
  frame->Extensions().Delete(index);
}

// Crops frame i of a list to its opaque pixels; a frame left empty is
// deleted and the time it was shown goes to the frame before it.
void CropFrame(TGIFImageList &frames, int i) {
  TGIFSubImage *frame = frames[i];
  if (!frame->Transparent() || !frame->GraphicControl() || frame->IsEmpty())
    return;
  // A frame restored to the background clears its whole area when it
  // ends; cropping it would leave the rest of that area as it was.
  if (DisposalOf(frame) == 2)
    return;
  // An invisible frame is dropped unless it is shown for itself: the first
  // one shows the empty screen, one after a frame that is removed again
  // shows what that removal left.
  const int before = i > 0 ? DisposalOf(frames[i - 1]) : 0;
  if (IsInvisible(*frame) && (i == 0 || before == 2 || before == 3))
    return;
  const int delay = frame->GraphicControl()->Delay;
  frame->Crop();
  if (!frame->IsEmpty())
    return;
  if (i > 0 && delay > 0) {
    TGIFSubImage *previous = frames[i - 1];
    TGIFGraphicControlExtension *control = previous->GraphicControl();
    if (!control) {
      auto made = std::make_unique<TGIFGraphicControlExtension>(previous);
      control = made.get();
      previous->Extensions().Add(made.release());
      previous->SetGraphicControl(control);
    }
    control->Delay = WORD(std::min(0xFFFF, control->Delay + delay));
  }
  frames.Delete(i);
}

// Holds the image's painter list for the whole pass, so that no painter
// starts meanwhile; reports the ending of the pass on every way out.
class OptimizePass {
public:
  OptimizePass(TGIFImage &image, int frames) : image_(image), total_(6 * frames) {
    image_.StopDraw();
    image_.Painters().LockList();
    image_.Progress(&image_, psStarting, 0, false, NoRect, Optimizing);
  }
  ~OptimizePass() {
    image_.Progress(&image_, psEnding, done_ ? 100 : 0, false, NoRect, Optimizing);
    image_.Painters().UnlockList();
  }
  OptimizePass(const OptimizePass &) = delete;
  OptimizePass &operator=(const OptimizePass &) = delete;

  // One frame handled in one step.
  void Step() {
    ++units_;
    image_.Progress(&image_, psRunning, BYTE(std::clamp(MulDivInt(units_, 100, total_), 0, 100)),
                    false, NoRect, Optimizing);
  }
  void Done() { done_ = true; }

private:
  TGIFImage &image_;
  int total_;
  int units_ = 0;
  bool done_ = false;
};

} // namespace

void TGIFImage::Optimize(TGIFOptimizeOptions Options, TColorReduction ColorReduction,
                         TDitherMode DitherMode, int ReductionBits) {
  if (GetEmpty())
    return;
  OptimizePass pass(*this, FImages->Count());
  TGIFImageList &frames = *FImages;

  if (Has(Options, OptimizeColorMaps)) {
    if (GlobalColorMap().Count() > 0)
      GlobalColorMap().Optimize();
    for (int i = 0; i < frames.Count(); ++i) {
      if (frames[i]->ColorMap().Count() > 0)
        frames[i]->ColorMap().Optimize();
      pass.Step();
    }
  }

  if (Has(Options, OptimizeCleanup)) {
    for (int i = 0; i < frames.Count(); ++i) {
      TGIFSubImage *frame = frames[i];
      TGIFGraphicControlExtension *control = frame->GraphicControl();
      if (control && frame->Transparent() && !frame->IsEmpty()) {
        const BYTE index = control->TransparentColorIndex;
        const BYTE *p = frame->Data();
        if (std::find(p, p + frame->PixelCount(), index) == p + frame->PixelCount()) {
          control->SetTransparent(false);
          frame->ReleaseMask();
        }
      }
      // Restoring the area after the frame is needless when the next frame
      // paints all of it anyway, and does not itself go back to what the
      // restoring left.
      if (control && (control->Disposal() == 2 || control->Disposal() == 3) &&
          i + 1 < frames.Count()) {
        TGIFSubImage *next = frames[i + 1];
        if (!next->Transparent() && !next->IsEmpty() && DisposalOf(next) != 3 &&
            Contains(next->BoundsRect(), frame->BoundsRect()))
          control->SetDisposal(0);
      }
      pass.Step();
    }
  }

  if (Has(Options, OptimizeMerge)) {
    for (int i = frames.Count() - 1; i >= 1; --i) {
      int previous = i - 1;
      while (previous >= 0 && DisposalOf(frames[previous]) == 3)
        --previous;
      if (previous >= 0)
        frames[i]->MergeWithPrevious(frames[previous]);
      pass.Step();
    }
  }

  if (Has(Options, OptimizeCrop)) {
    for (int i = frames.Count() - 1; i >= 0; --i) {
      CropFrame(frames, i);
      pass.Step();
    }
  }

  if (Has(Options, OptimizeCleanup)) {
    for (int i = frames.Count() - 1; i >= 0; --i) {
      TGIFSubImage *frame = frames[i];
      const bool single = frames.Count() == 1;
      TGIFExtensionList &extensions = frame->Extensions();
      for (int e = extensions.Count() - 1; e >= 0; --e) {
        TGIFExtension *extension = extensions.Extensions(e);
        if (auto *control = dynamic_cast<TGIFGraphicControlExtension *>(extension)) {
          const bool timeless = control->Delay == 0 || single;
          const bool plain = !control->Transparent() && !control->UserInput();
          if (timeless && plain && (control->Disposal() < 2 || single))
            DeleteExtension(frame, e);
          continue;
        }
        if (dynamic_cast<TGIFAppExtNSLoop *>(extension)) {
          if (i != 0 || single)
            DeleteExtension(frame, e);
          continue;
        }
        // Comments, plain text and other applications' data.
        DeleteExtension(frame, e);
      }
      if (frame->IsEmpty() && extensions.Count() == 0)
        frames.Delete(i);
      pass.Step();
    }
  }
  pass.Done();
}
