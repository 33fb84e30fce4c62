#pragma once
// The class library's graphic base: persistent objects with Assign, the
// graphic class with its change and progress events, colours and the
// picture error kinds.
#include "platform/gdi/WinGdiTypes.h"
#include "platform/vcl/Classes.h"

#include <functional>
#include <memory>
#include <string>

using TRect = RECT;
using TPoint = POINT;
inline TRect Rect(int left, int top, int right, int bottom) {
  return TRect{left, top, right, bottom};
}
inline TPoint Point(int x, int y) {
  return TPoint{x, y};
}

// Colours: COLORREF values, or system colours (high byte 0x80) and the two
// special values.
using TColor = int;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clBtnFace = TColor(0x8000000F), clWindow = TColor(0x80000005),
                 clWindowText = TColor(0x80000008);
// The RGB value of a colour; system colours as a Windows 2000 desktop
// shows them.
COLORREF ColorToRGB(TColor color);

class EInvalidGraphic : public Exception {
public:
  using Exception::Exception;
};
class EInvalidGraphicOperation : public Exception {
public:
  using Exception::Exception;
};

class TCanvas;
class TGraphic;

enum TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent = std::function<void(TObject *sender, TProgressStage stage, BYTE percentDone,
                                          bool redrawNow, const TRect &r, const std::string &msg)>;

// A graphic class as the picture registry knows it: its name and a way
// to make an empty instance.
struct TGraphicClass {
  const char *name;
  TGraphic *(*create)();
};

class TGraphic : public TPersistent {
public:
  std::string ClassName() const override { return "TGraphic"; }
  bool Empty() const { return GetEmpty(); }
  int Width() const { return GetWidth(); }
  int Height() const { return GetHeight(); }
  virtual void SetWidth(int value) = 0;
  virtual void SetHeight(int value) = 0;
  HPALETTE Palette() { return GetPalette(); }
  virtual void SetPalette(HPALETTE value) {}
  bool Transparent() const { return GetTransparent(); }
  virtual void SetTransparent(bool value);
  bool PaletteModified = false;

  virtual void LoadFromStream(TStream &stream) = 0;
  virtual void SaveToStream(TStream &stream) = 0;
  virtual void LoadFromFile(const std::string &fileName);
  virtual void SaveToFile(const std::string &fileName);
  // Form streaming of the graphic's data: its stream form unless a class
  // writes something else.
  virtual void WriteData(TStream &stream) { SaveToStream(stream); }
  // Clipboard data. A graphic without clipboard support refuses every
  // format with EInvalidGraphic "Unsupported clipboard format".
  virtual void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) {
    throw EInvalidGraphic("Unsupported clipboard format");
  }
  virtual void SaveToClipboardFormat(WORD &format, HANDLE &data, HPALETTE &palette) {
    throw EInvalidGraphic("Unsupported clipboard format");
  }

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

  virtual bool GetEmpty() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual HPALETTE GetPalette() { return nullptr; }
  virtual bool GetTransparent() const { return transparent_; }

  // Raises OnChange and marks the graphic modified.
  virtual void Changed(TObject *sender);
  void Progress(TObject *sender, TProgressStage stage, BYTE percentDone, bool redrawNow,
                const TRect &r, const std::string &msg);

protected:
  friend class TCanvas;
  // Draws the graphic stretched onto rect of the canvas.
  virtual void Draw(TCanvas &canvas, const TRect &rect) = 0;

private:
  bool transparent_ = false;
};
