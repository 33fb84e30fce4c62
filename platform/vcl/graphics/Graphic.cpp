// TPersistent assignment and the TGraphic base behaviour.
#include "platform/vcl/graphics/Graphic.h"

namespace {

// Windows 2000 standard scheme, by COLOR_* index.
COLORREF SystemColor(int index) {
  static const COLORREF colors[] = {0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF,
                                    0x000000, 0x000000, 0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4,
                                    0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080,
                                    0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
                                    0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0};
  // The count comes from the table itself, so the bounds check follows its length, and any index
  // outside it gives black (0).
  const int count = int(sizeof colors / sizeof colors[0]);
  return index >= 0 && index < count ? colors[index] : 0;
}

} // namespace

COLORREF ColorToRGB(TColor color) {
  // A system colour has its high bit set, so as an int it is negative, and its low byte picks the
  // table entry: clBtnFace, 0x8000000F, gives index 15.
  if (color < 0)
    return SystemColor(color & 0xFF);
  // Any other colour keeps only its low three bytes, so the upper byte does not reach the
  // COLORREF.
  return COLORREF(color) & 0xFFFFFF;
}

void TGraphic::SetTransparent(bool value) {
  // Setting the value it already has raises no OnChange.
  if (value == transparent_)
    return;
  transparent_ = value;
  Changed(this);
}

void TGraphic::Changed(TObject *sender) {
  if (OnChange)
    OnChange(this);
}

void TGraphic::Progress(TObject *sender, TProgressStage stage, BYTE percentDone, bool redrawNow,
                        const TRect &r, const std::string &msg) {
  if (OnProgress)
    OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

void TGraphic::LoadFromFile(const std::string &fileName) {
  // Other openers may still read the file while it loads, but they cannot write to it.
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string &fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}
