// Start-up and shutdown of the GIF unit: the "GIF" file format and the
// clipboard format with the picture registry, the palette-device check of
// the screen, and a thread object that is created suspended and never runs.
#include "engine/gif/GIFImage.h"
#include "platform/gdi/GdiDc.h"
#include "platform/vcl/graphics/Picture.h"

#include <memory>

UINT CF_GIF = 0;
bool PaletteDevice = false;

namespace {
class TDummyThread : public TThread {
public:
  TDummyThread() : TThread(true) {}

protected:
  void Execute() override {}
};

std::unique_ptr<TDummyThread> &DummyThread() {
  static std::unique_ptr<TDummyThread> thread;
  return thread;
}

bool &Initialized() {
  static bool initialized = false;
  return initialized;
}

// The unit starts with the library that holds it, as it did on Windows.
struct UnitStartUp {
  UnitStartUp() {
    try {
      GIFUnitInitialize();
    } catch (...) {
      // a screen that cannot be asked leaves PaletteDevice false
    }
  }
  ~UnitStartUp() { GIFUnitFinalize(); }
} startUp;
} // namespace

const TGraphicClass &TGIFImage::Class() {
  static const TGraphicClass graphicClass{"TGIFImage",
                                          []() -> TGraphic * { return new TGIFImage; }};
  return graphicClass;
}

void GIFUnitInitialize() {
  if (Initialized())
    return;
  Initialized() = true;
  TPicture::RegisterFileFormat("GIF", "GIF Image", TGIFImage::Class());
  CF_GIF = RegisterClipboardFormatA("GIF Image");
  TPicture::RegisterClipboardFormat(WORD(CF_GIF), TGIFImage::Class());
  DummyThread() = std::make_unique<TDummyThread>();
  if (HDC dc = GetDC(nullptr)) {
    PaletteDevice = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) <= 8;
    ReleaseDC(nullptr, dc);
  }
}

void GIFUnitFinalize() {
  if (!Initialized())
    return;
  Initialized() = false;
  TPicture::UnregisterGraphicClass(TGIFImage::Class());
  DummyThread().reset();
}
