/*
 * Gives the forms model its windows in the window model and routes their messages back to the
 * controls. Each windowed control gets a window of a registered class (TForm, TPanel) or of the
 * built-in Button class. A process-wide map from window to control lets one shared procedure hand
 * each message to the control's virtual Message. Realize must follow a form's settings: it places
 * the form, makes windows parent before child, aligns the children and shows the visible ones.
 * Clicks arrive as BN_CLICKED at the button's parent and Enter or Escape as WM_KEYDOWN; both end
 * in TButton::Click.
 */
#include "platform/vcl/forms/Forms.h"

#include "platform/vcl/forms/FormDisplay.h"

#include <map>
#include <mutex>

namespace {

// The control behind each window of a form, for the class procedures.
struct ControlWindows {
  // Every read and write of the map takes this lock.
  std::mutex lock;
  std::map<HWND, TWinControl *> controls;
};

ControlWindows &Windows() {
  // Allocated once and never freed, so the map still exists when controls are destroyed at program
  // exit.
  static ControlWindows *windows = new ControlWindows;
  return *windows;
}

void RegisterFormClasses(WNDPROC procedure) {
  static std::once_flag once;
  // The classes are registered once per process, with only a procedure and a name.
  std::call_once(once, [&] {
    for (const char *name : {"TForm", "TPanel"}) {
      WNDCLASSA c{};
      c.lpfnWndProc = procedure;
      c.lpszClassName = name;
      RegisterClassA(&c);
    }
  });
}

// Places children in the order the class library aligns them: top and
// bottom strips first, then left and right, then the client rest.
void AlignControls(const std::vector<std::unique_ptr<TControl>> &controls, TBounds area,
                   const std::function<void(TControl &, TBounds)> &place) {
  // Strips are cut from the edges of the area in pass order. Positions are relative to the
  // parent's client origin, so area.Left and area.Top are not used. In a 300 by 200 area, a top
  // strip 30 high gets (0,0,300,30) and a bottom strip 20 high gets (0,180,300,20). A left strip
  // 50 wide then gets (0,30,50,150), and a client control gets (50,30,250,150). Within a pass,
  // controls go in the order they were added; alNone keeps its Bounds.
  int left = 0, top = 0, right = area.Width, bottom = area.Height;
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient, alNone}) {
    for (const auto &c : controls) {
      if (c->Align != pass)
        continue;
      TBounds b = c->Bounds;
      switch (pass) {
      case alTop:
        b = {left, top, right - left, b.Height};
        top += b.Height;
        break;
      case alBottom:
        bottom -= b.Height;
        b = {left, bottom, right - left, b.Height};
        break;
      case alLeft:
        b = {left, top, b.Width, bottom - top};
        left += b.Width;
        break;
      case alRight:
        right -= b.Width;
        b = {right, top, b.Width, bottom - top};
        break;
      case alClient:
        b = {left, top, right - left, bottom - top};
        break;
      case alNone:
        break;
      }
      place(*c, b);
    }
  }
}

} // namespace

TControl::TControl(TWinControl *parent) : parent_(parent) {
  // The parent's font is copied once, when the control is made.
  if (parent)
    Font = parent->Font;
}

TForm *TControl::OwnerForm() const {
  const TControl *c = this;
  // Walks up to the root, which gives null when the root is not a form.
  while (c->parent_)
    c = c->parent_;
  return dynamic_cast<TForm *>(const_cast<TControl *>(c));
}

TBounds TControl::InForm() const {
  TBounds b = placed_;
  // Adds the placed origin of each ancestor except the root form, whose client area is the
  // reference. A button at (5,5) in a panel placed at (10,20) is at (15,25).
  for (const TWinControl *p = parent_; p && p->Parent(); p = p->Parent()) {
    b.Left += p->placed_.Left;
    b.Top += p->placed_.Top;
  }
  return b;
}

TWinControl::~TWinControl() {
  if (!handle_)
    return;
  {
    // The entry is removed first, so no message reaches the control while it is being torn down.
    auto &w = Windows();
    std::lock_guard guard(w.lock);
    w.controls.erase(handle_);
  }
  // Children's windows go with the parent's; the model is told once.
  if (!Parent())
    DestroyWindow(handle_);
}

LRESULT CALLBACK TWinControl::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TWinControl *control = nullptr;
  {
    auto &w = Windows();
    std::lock_guard guard(w.lock);
    // The lParam of WM_CREATE is taken as the control. Messages sent during creation therefore
    // already reach it, before MakeWindow records the handle.
    if (message == WM_CREATE && lParam)
      w.controls[window] = reinterpret_cast<TWinControl *>(lParam);
    if (auto it = w.controls.find(window); it != w.controls.end())
      control = it->second;
  }
  // The lock is released before dispatch, because Message may send messages that reenter this
  // procedure.
  return control ? control->Message(message, wParam, lParam)
                 : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT TWinControl::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(DWORD(wParam)) == BN_CLICKED) {
    // Only direct children are searched, so a panel's buttons report to the panel.
    for (const auto &c : controls_)
      if (auto *button = dynamic_cast<TButton *>(c.get());
          button && button->Handle() == reinterpret_cast<HWND>(lParam))
        button->Click();
    return 0;
  }
  if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    // Enter and Escape from any windowed control go to its form.
    if (TForm *form = OwnerForm())
      form->PressKey(wParam);
    return 0;
  }
  return DefWindowProcA(handle_, message, wParam, lParam);
}

void TWinControl::MakeWindow() {
  RegisterFormClasses(&TWinControl::Procedure);
  // A top-level form is made at its Bounds; a child at its aligned place, which its parent's
  // Realize has already set.
  const TBounds b = Parent() ? Placed() : Bounds;
  handle_ = CreateWindowExA(WindowExStyle(), WindowClass(), Caption.c_str(), WindowStyle(), b.Left,
                            b.Top, b.Width, b.Height, Parent() ? Parent()->Handle() : nullptr,
                            reinterpret_cast<HMENU>(INT_PTR(WindowId())), nullptr, this);
  // Built-in classes do not know the control: it is entered here.
  auto &w = Windows();
  std::lock_guard guard(w.lock);
  w.controls[handle_] = this;
}

void TWinControl::AlignChildren() {
  TBounds area = placed_;
  // A form aligns its children within its ClientWidth by ClientHeight; other controls use their
  // own placed size.
  if (auto *form = dynamic_cast<TForm *>(this))
    area = {0, 0, form->ClientWidth, form->ClientHeight};
  AlignControls(controls_, area, [](TControl &c, TBounds b) {
    // An AutoSize image keeps its aligned position but takes the picture's size.
    if (auto *image = dynamic_cast<TImage *>(&c); image && image->AutoSize) {
      b.Width = image->Picture.GetWidth();
      b.Height = image->Picture.GetHeight();
    }
    c.placed_ = b;
  });
}

void TWinControl::Realize() {
  if (!Parent())
    placed_ = Bounds;
  if (!handle_)
    MakeWindow();
  // Children are aligned before they realize, so MakeWindow finds their placed bounds. A repeated
  // Realize keeps the existing windows and aligns again.
  AlignChildren();
  for (const auto &c : controls_)
    if (auto *w = dynamic_cast<TWinControl *>(c.get())) {
      w->Realize();
      if (w->Visible)
        ShowWindow(w->Handle(), SW_SHOW);
    }
}

const char *TPanel::WindowClass() const {
  return "TPanel";
}

DWORD TButton::WindowStyle() const {
  return WS_CHILD | WS_TABSTOP | (Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

LONG TButton::WindowId() const {
  // Cancel wins over Default; other buttons get 100 plus TabOrder, so TabOrder 2 gives 102.
  return Cancel ? IDCANCEL : Default ? IDOK : 100 + TabOrder;
}

void TButton::Click() {
  if (OnClick)
    OnClick(this);
}

TForm::TForm() : TWinControl(nullptr) {
  Font.Name = "MS Sans Serif";
  // Whether a display is used is settled before the first form is shown.
  ql::StartFormDisplay();
}

TForm::~TForm() = default;

DWORD TForm::WindowStyle() const {
  DWORD style = WS_POPUP;
  if (BorderStyle != bsNone)
    style |= WS_CAPTION;
  if (BorderIcons & biSystemMenu)
    style |= WS_SYSMENU;
  if (BorderIcons & biMinimize)
    style |= WS_MINIMIZEBOX;
  if (BorderIcons & biMaximize)
    style |= WS_MAXIMIZEBOX;
  return style;
}

DWORD TForm::WindowExStyle() const {
  DWORD ex = 0;
  if (BorderStyle == bsToolWindow || BorderStyle == bsSizeToolWin)
    ex |= WS_EX_TOOLWINDOW;
  if (FormStyle == fsStayOnTop)
    ex |= WS_EX_TOPMOST;
  return ex;
}

LRESULT TForm::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CLOSE:
    // WM_CLOSE goes through Close, so OnClose can keep the form open.
    Close();
    return 0;
  case WM_SHOWWINDOW:
    // A nonzero wParam means the window is being shown.
    if (wParam && OnShow)
      OnShow(this);
    return 0;
  default:
    return TWinControl::Message(message, wParam, lParam);
  }
}

void TForm::Show() {
  // The first Show realizes the form; later calls only show it.
  if (!Handle())
    Realize();
  ShowWindow(Handle(), SW_SHOW);
}

void TForm::Hide() {
  if (Handle())
    ShowWindow(Handle(), SW_HIDE);
}

void TForm::Close() {
  TCloseAction action = caHide;
  if (OnClose)
    OnClose(action);
  // caNone keeps the form open; every other action, caFree and caMinimize included, hides it.
  if (action != caNone)
    Hide();
}

bool TForm::IsVisible() const {
  return Handle() && IsWindowVisible(Handle());
}

int TForm::CaptionHeight() const {
  if (BorderStyle == bsNone)
    return 0;
  // Tool windows have a 16-pixel bar, other bordered forms 19, and borderless forms none.
  return BorderStyle == bsToolWindow || BorderStyle == bsSizeToolWin ? 16 : 19;
}

namespace {

// Searches depth first, in control order; the first button with the flag set wins.
TButton *FindButton(const TWinControl &parent, bool TButton::*flag) {
  for (const auto &c : parent.Controls()) {
    if (auto *b = dynamic_cast<TButton *>(c.get()); b && b->*flag)
      return b;
    if (auto *w = dynamic_cast<TWinControl *>(c.get()))
      if (TButton *b = FindButton(*w, flag))
        return b;
  }
  return nullptr;
}

} // namespace

TButton *TForm::DefaultButton() const {
  return FindButton(*this, &TButton::Default);
}

TButton *TForm::CancelButton() const {
  return FindButton(*this, &TButton::Cancel);
}

void TForm::PressKey(WPARAM key) {
  TButton *button = key == VK_RETURN   ? DefaultButton()
                    : key == VK_ESCAPE ? CancelButton()
                                       : nullptr;
  // Hidden buttons ignore the key, and keys other than Enter and Escape do nothing.
  if (button && button->Visible)
    button->Click();
}

namespace ql {

TWinControl *ControlOfWindow(HWND window) {
  auto &w = Windows();
  std::lock_guard guard(w.lock);
  auto it = w.controls.find(window);
  return it == w.controls.end() ? nullptr : it->second;
}

} // namespace ql

void ProcessMessages() {
  // Display events are handled first, then the thread's queue until it is empty.
  ql::PumpFormDisplay();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Left for the thread's own message loop.
      PostQuitMessage(int(msg.wParam));
      return;
    }
    // Messages are dispatched without TranslateMessage.
    DispatchMessageA(&msg);
  }
}

void WaitForMessages(DWORD milliseconds) {
  // With no handles, only input to the thread's queue ends the wait early; the timeout limits how
  // long it lasts.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
  ProcessMessages();
}
