#pragma once
// Forms of the class library: a form and its controls are data (positions,
// captions, fonts, bevels, alignment), kept on windows of the window model
// (WinUser.h) for the form, its panels and its buttons. Without a display
// the model stays headless and buttons and keys are pressed through it;
// with DISPLAY set the form is drawn as a real window (FormDisplay.cpp).
#include "platform/shell/WinUser.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/graphics/Bitmap.h"
#include "platform/vcl/graphics/Canvas.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = unsigned;
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2;

class TForm;
class TWinControl;

// Where a control sits: its bounds in its parent's client area.
struct TBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

class TControl : public TObject {
public:
  TControl(const TControl &) = delete;
  TControl &operator=(const TControl &) = delete;

  std::string Name;
  TBounds Bounds;
  TAlign Align = alNone;
  bool Visible = true;
  std::string Caption;
  TFont Font;
  bool ParentFont = true;
  TWinControl *Parent() const { return parent_; }
  TForm *OwnerForm() const;
  // Bounds after alignment, in the parent's client area.
  TBounds Placed() const { return placed_; }
  // Position in the form's client area.
  TBounds InForm() const;
  virtual bool IsWindowed() const { return false; }

protected:
  explicit TControl(TWinControl *parent);

private:
  friend class TWinControl;
  TWinControl *parent_;
  TBounds placed_;
};

class TWinControl : public TControl {
public:
  ~TWinControl() override;
  bool IsWindowed() const override { return true; }
  HWND Handle() const { return handle_; }
  int TabOrder = 0;
  const std::vector<std::unique_ptr<TControl>> &Controls() const { return controls_; }
  // Adds a control owned by this one (declared by its settings).
  template <typename T> T *Add(std::function<void(T &)> settings = {}) {
    auto control = std::unique_ptr<T>(new T(this));
    T *raw = control.get();
    if (settings)
      settings(*raw);
    controls_.push_back(std::move(control));
    return raw;
  }
  // Lays out the children (alignment) and makes their windows.
  void Realize();

protected:
  explicit TWinControl(TWinControl *parent) : TControl(parent) {}
  virtual const char *WindowClass() const = 0;
  virtual DWORD WindowStyle() const { return WS_CHILD; }
  virtual DWORD WindowExStyle() const { return 0; }
  virtual LONG WindowId() const { return 0; }
  // Messages of the window; the default hands them to the model.
  virtual LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
  void MakeWindow();
  void AlignChildren();

private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND handle_ = nullptr;
  std::vector<std::unique_ptr<TControl>> controls_;
};

class TLabel : public TControl {
public:
  bool Transparent = false;
  bool WordWrap = false;
  bool AutoSize = true;

private:
  friend class TWinControl;
  using TControl::TControl;
};

class TShape : public TControl {
public:
  TShapeType Shape = stRectangle;
  TPen Pen;
  TBrush Brush;

private:
  friend class TWinControl;
  using TControl::TControl;
};

class TImage : public TControl {
public:
  // A 24-bit picture.
  TBitmap Picture;
  bool AutoSize = false;

private:
  friend class TWinControl;
  using TControl::TControl;
};

class TPanel : public TWinControl {
public:
  TBevelCut BevelInner = bvNone;
  TBevelCut BevelOuter = bvRaised;
  int BevelWidth = 1;

private:
  friend class TWinControl;
  using TWinControl::TWinControl;
  const char *WindowClass() const override;
};

class TButton : public TWinControl {
public:
  bool Default = false;
  bool Cancel = false;
  TModalResult ModalResult = mrNone;
  TNotifyEvent OnClick;
  // As the user's click does.
  void Click();

private:
  friend class TWinControl;
  using TWinControl::TWinControl;
  const char *WindowClass() const override { return "Button"; }
  DWORD WindowStyle() const override;
  LONG WindowId() const override;
};

class TForm : public TWinControl {
public:
  // Forms are made hidden, without owner; the form's settings are filled
  // in by the derived form before it calls Realize().
  TForm();
  ~TForm() override;

  int ClientWidth = 0, ClientHeight = 0;
  TFormBorderStyle BorderStyle = bsSizeable;
  TBorderIcons BorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormStyle FormStyle = fsNormal;
  TColor Color = clBtnFace;
  TNotifyEvent OnShow;
  std::function<void(TCloseAction &)> OnClose;

  void Show();
  void Hide();
  // Asks the form to close: OnClose may change the action (default caHide).
  void Close();
  bool IsVisible() const;
  // The size of the caption bar drawn around the client area.
  int CaptionHeight() const;
  // Presses the form's dialog keys: VK_RETURN, VK_ESCAPE.
  void PressKey(WPARAM key);
  TButton *DefaultButton() const;
  TButton *CancelButton() const;

protected:
  const char *WindowClass() const override { return "TForm"; }
  DWORD WindowStyle() const override;
  DWORD WindowExStyle() const override;
  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Processes every pending message of the calling thread, the display's
// events included.
void ProcessMessages();
// Waits up to milliseconds for a message or a display event, then
// processes what came.
void WaitForMessages(DWORD milliseconds);

namespace ql {
// Whether forms are drawn on a display (DISPLAY set and opened).
bool FormsOnDisplay();
} // namespace ql
