/*
 * Shows each form of the window model as an FLTK window on the X display named by DISPLAY.
 * StartFormDisplay opens the display once, registers a DisplayWatcher with the model and makes the
 * X connection a message source, so that waiting for messages also wakes for display events. The
 * watcher builds a FormWindow when a form's top window is first shown, and hides, redraws or drops
 * it as the model reports; it ignores reports from any thread other than the one that opened the
 * display. FormWindow paints the frame, the caption bar and the unwindowed controls itself,
 * mirrors each TButton as an FLTK button, and turns clicks, dialog keys and the close box into
 * messages sent to the model's windows.
 */
#include "platform/vcl/forms/FormDisplay.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>

namespace {

// Pixels of frame on each side of the client area; draw() puts its two edges on the outer two of
// them.
constexpr int FrameWidth = 3;

Fl_Color FlColor(TColor color) {
  // COLORREF keeps red in the low byte, green in the next and blue above that; fl_rgb_color takes
  // them as red, green, blue.
  const COLORREF rgb = ColorToRGB(color);
  return fl_rgb_color(uchar(rgb & 0xFF), uchar((rgb >> 8) & 0xFF), uchar((rgb >> 16) & 0xFF));
}

// FLTK font numbers for face names, bold faces with FLTK's "B" prefix.
Fl_Font FlFont(const TFont &font) {
  // Each new face name takes the next free FLTK font slot, counting up from FL_FREE_FONT, and
  // keeps it for the rest of the run.
  static std::map<std::string, Fl_Font> fonts;
  static Fl_Font next = FL_FREE_FONT;
  const std::string name = (font.Style & fsBold ? "B" : "") + font.Name;
  auto it = fonts.find(name);
  if (it != fonts.end())
    return it->second;
  const Fl_Font number = next++;
  // The name is copied with strdup because FLTK keeps the pointer it is given, not the text.
  Fl::set_font(number, strdup(name.c_str()));
  return fonts[name] = number;
}

int FlSize(const TFont &font) {
  // A negative height is used as the size directly; a positive one is scaled by three quarters.
  // Height -12 gives 12, and Height 16 also gives 12.
  return font.Height < 0 ? -font.Height : font.Height * 3 / 4;
}

// Draws a one-pixel outline: top and left in the first colour, bottom and right in the second. The
// second pair is drawn last, so the shared corners take the second colour.
void Edge(int x, int y, int w, int h, Fl_Color topLeft, Fl_Color bottomRight) {
  fl_color(topLeft);
  fl_xyline(x, y, x + w - 1);
  fl_yxline(x, y, y + h - 1);
  fl_color(bottomRight);
  fl_xyline(x, y + h - 1, x + w - 1);
  fl_yxline(x + w - 1, y, y + h - 1);
}

// bvNone and bvSpace draw nothing.
void Bevel(TBevelCut cut, int x, int y, int w, int h) {
  if (cut == bvRaised)
    Edge(x, y, w, h, FL_WHITE, FlColor(clGray));
  else if (cut == bvLowered)
    Edge(x, y, w, h, FlColor(clGray), FL_WHITE);
}

// The class library's rounded rectangle: corners of ellipses as wide and
// high as a quarter of the shorter side, filled in the pen's colour and
// then, one pen width inside, in the brush's (aliased, as GDI draws).
void RoundRect(int x, int y, int w, int h, Fl_Color pen, Fl_Color brush, int penWidth) {
  // The corner diameter is a quarter of the shorter side, so a 40 by 32 shape gets corners 8
  // across.
  const int corner = std::min(w, h) / 4;
  auto fill = [&](int x0, int y0, int width, int height, int diameter) {
    const double r = diameter / 2.0;
    for (int row = 0; row < height; ++row) {
      int inset = 0;
      // fromEdge is the distance from the nearer top or bottom edge to the centre of the row. Rows
      // closer than the radius are inset by how far the circle lies inside the box at that height.
      const double fromEdge = std::min(row, height - 1 - row) + 0.5;
      if (r > 0 && fromEdge < r) {
        const double dy = (r - fromEdge) / r;
        // Worked example: diameter 8 gives r 4. Row 0 has fromEdge 0.5 and dy 0.875; the root is
        // about 0.484, so the inset rounds from 2.06 to 2. By row 3 the inset is 0.
        inset = int(r - r * std::sqrt(std::max(0.0, 1.0 - dy * dy)) + 0.5);
      }
      // Rows whose insets meet or cross, as in very small shapes, are not drawn.
      if (width - 2 * inset > 0)
        fl_xyline(x0 + inset, y0 + row, x0 + width - 1 - inset);
    }
  };
  fl_color(pen);
  fill(x, y, w, h, corner);
  fl_color(brush);
  // The brush fill is the pen fill shrunk by the pen width on every side, with corners smaller by
  // twice that width, so only a ring of pen colour remains. With pen width 1 and corner 8, the
  // inner corners are 6.
  fill(x + penWidth, y + penWidth, w - 2 * penWidth, h - 2 * penWidth,
       std::max(0, corner - 2 * penWidth));
}

// The lines of a label's caption: broken at blanks to fit the width when it
// wraps, else one line.
void WrapParagraph(const std::string &text, int width, std::vector<std::string> &lines) {
  // Words are split at single blanks, so two blanks in a row give an empty word. A word wider than
  // the width is kept whole on its own line, because a line is only broken when it already holds
  // something. Lines are appended to the caller's vector and never cleared, so paragraphs add up;
  // an empty paragraph still adds one empty line.
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos)
      end = text.size();
    const std::string word = text.substr(at, end - at);
    const std::string longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && fl_width(longer.c_str()) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    at = end + 1;
  }
  lines.push_back(line);
}

std::vector<std::string> CaptionLines(const std::string &caption, int width, bool wrap) {
  // Without wrapping, the caption is a single line, line ends included.
  if (!wrap)
    return {caption};
  // Line ends (CR LF or LF) start new lines.
  std::vector<std::string> lines;
  size_t at = 0;
  for (;;) {
    const size_t end = caption.find('\n', at);
    // With no further line end, the substring runs to the end of the caption. A caption that ends
    // in a line end therefore gets a last, empty line.
    std::string paragraph = caption.substr(at, end == std::string::npos ? end : end - at);
    if (!paragraph.empty() && paragraph.back() == '\r')
      paragraph.pop_back();
    WrapParagraph(paragraph, width, lines);
    if (end == std::string::npos)
      return lines;
    at = end + 1;
  }
}

// A label is laid out in the font it is drawn in, which may be a stand-in
// for its face with other metrics: one that sizes itself (AutoSize) grows
// to hold every line whole (and, unwrapped, its whole line), as the class
// library sizes it to its text; others are cut at their bounds.
void DrawLabel(const TLabel &label, int x, int y, int w, int h) {
  // The label is measured in the same FLTK font it is drawn in, so lines break where the drawn
  // text needs them to.
  fl_font(FlFont(label.Font), FlSize(label.Font));
  const std::vector<std::string> lines = CaptionLines(label.Caption, w, label.WordWrap);
  // AutoSize only ever grows the box: the height becomes at least one font height per line, and
  // for unwrapped text the width becomes at least the caption's width.
  if (label.AutoSize) {
    h = std::max(h, int(lines.size()) * fl_height());
    if (!label.WordWrap)
      w = std::max(w, int(std::ceil(fl_width(label.Caption.c_str()))));
  }
  fl_push_clip(x, y, w, h);
  fl_color(FlColor(label.Font.Color));
  // The first baseline sits one ascent (height less descent) below the top; each following line is
  // one font height lower.
  int baseline = y + fl_height() - fl_descent();
  for (const auto &line : lines) {
    fl_draw(line.c_str(), x, baseline);
    if (label.Font.Style & fsUnderline)
      fl_xyline(x, baseline + 1, x + int(fl_width(line.c_str())) - 1);
    baseline += fl_height();
  }
  fl_pop_clip();
}

// A form as a borderless top-level window that draws its own frame and
// caption bar, so that it looks the same with or without a window manager.
class FormWindow : public Fl_Double_Window {
public:
  // The window is the client area plus the frame on every side and the caption bar on top. A 300
  // by 200 client with a 19-pixel caption makes a 306 by 228 window.
  explicit FormWindow(TForm &form)
      : Fl_Double_Window(form.Bounds.Left, form.Bounds.Top, form.ClientWidth + 2 * FrameWidth,
                         form.ClientHeight + form.CaptionHeight() + 2 * FrameWidth),
        form_(form) {
    // There is no window-manager border, because draw() paints the frame and caption itself.
    clear_border();
    label(form.Caption.c_str());
    begin();
    AddButtons(form);
    if (form.CaptionHeight() && (form.BorderIcons & biSystemMenu)) {
      // The close box is as high as the caption bar less 4 pixels (15 for a 19-pixel bar) and sits
      // at the right end, inside the frame.
      const int size = form.CaptionHeight() - 4;
      auto *close = new Fl_Button(w() - FrameWidth - size - 2, FrameWidth + 2, size, size - 2, "x");
      close->labelsize(size - 4);
      close->callback(&FormWindow::CloseBox, this);
      close->clear_visible_focus();
    }
    end();
    // A close request to the window itself also reaches the model as SC_CLOSE, so OnClose can
    // refuse it just as it can for the close box.
    callback(&FormWindow::CloseBox, this);
    if (form.Position == poScreenCenter) {
      // The centred position is copied into the model's window so that both agree on where the
      // form is.
      position((Fl::w() - w()) / 2, (Fl::h() - h()) / 2);
      MoveWindow(form.Handle(), x(), y(), w(), h(), FALSE);
    }
  }

  // Painting order is face fill, the two frame edges, the caption bar, then the client background
  // and controls under a clip. The FLTK buttons are drawn last so they lie on top.
  void draw() override {
    fl_color(FlColor(clBtnFace));
    fl_rectf(0, 0, w(), h());
    Edge(0, 0, w(), h(), FlColor(clBtnFace), FL_BLACK);
    Edge(1, 1, w() - 2, h() - 2, FL_WHITE, FlColor(clGray));
    const int caption = form_.CaptionHeight();
    if (caption) {
      fl_color(FlColor(clNavy));
      // The bar is one pixel shorter than the caption height, which leaves a face-coloured line
      // above the client area.
      fl_rectf(FrameWidth, FrameWidth, w() - 2 * FrameWidth, caption - 1);
      TFont font = form_.Font;
      font.Style |= fsBold;
      fl_font(FlFont(font), caption - 5);
      fl_color(FL_WHITE);
      fl_draw(form_.Caption.c_str(), FrameWidth + 3, FrameWidth, w(), caption - 1,
              FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
    }
    fl_push_clip(ClientX(), ClientY(), form_.ClientWidth, form_.ClientHeight);
    fl_color(FlColor(form_.Color));
    fl_rectf(ClientX(), ClientY(), form_.ClientWidth, form_.ClientHeight);
    DrawControls(form_);
    fl_pop_clip();
    draw_children();
  }

  int handle(int event) override {
    // Enter and Escape go to the model as WM_KEYDOWN and are consumed. The form's default or
    // cancel button answers them, and FLTK does not act on them itself.
    if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
      const int key = Fl::event_key();
      if (key == FL_Enter || key == FL_KP_Enter || key == FL_Escape) {
        SendMessageA(form_.Handle(), WM_KEYDOWN, key == FL_Escape ? VK_ESCAPE : VK_RETURN, 0);
        return 1;
      }
    }
    const int taken = Fl_Double_Window::handle(event);
    switch (event) {
    case FL_ENTER:
    case FL_MOVE:
      cursor(PointedControl() && PointedControl()->Cursor == crHandPoint ? FL_CURSOR_HAND
                                                                         : FL_CURSOR_DEFAULT);
      return 1;
    case FL_PUSH:
    case FL_RELEASE:
      // A push that a child button took stays with that button. Other left-button pushes and
      // releases go to the windowed control under the pointer, and each push and release is
      // reported as handled.
      if (taken && event == FL_PUSH)
        return 1;
      if (Fl::event_button() == FL_LEFT_MOUSE)
        SendMouse(event == FL_PUSH ? WM_LBUTTONDOWN : WM_LBUTTONUP);
      return 1;
    default:
      return taken;
    }
  }

private:
  // The innermost windowed control under the pointer, and the point in its
  // client area.
  const TWinControl *WindowedAt(int &x, int &y) const {
    // Descends from the form through each windowed control under the point. At each step the point
    // is turned into that control's client coordinates by subtracting its placed origin: (50, 40)
    // over a panel placed at (10, 10) becomes (40, 30). The descent stops at buttons, because
    // their FLTK widgets take their own events.
    x = Fl::event_x() - ClientX();
    y = Fl::event_y() - ClientY();
    const TWinControl *at = &form_;
    for (;;) {
      auto *inner = dynamic_cast<const TWinControl *>(at->ControlAtPos(x, y));
      if (!inner || dynamic_cast<const TButton *>(inner))
        return at;
      x -= inner->Placed().Left;
      y -= inner->Placed().Top;
      at = inner;
    }
  }
  const TControl *PointedControl() const {
    int x = 0, y = 0;
    const TWinControl *at = WindowedAt(x, y);
    const TControl *control = at->ControlAtPos(x, y);
    return control ? control : at;
  }
  void SendMouse(UINT message) {
    int x = 0, y = 0;
    const TWinControl *at = WindowedAt(x, y);
    // MAKELONG puts x in the low word and y in the high word of lParam, as mouse messages carry
    // them.
    SendMessageA(at->Handle(), message, 0, LPARAM(MAKELONG(WORD(x), WORD(y))));
  }

  int ClientX() const { return FrameWidth; }
  // The client origin in window coordinates lies inside the frame and below the caption bar.
  int ClientY() const { return FrameWidth + form_.CaptionHeight(); }

  // Recurses through windowed children so that buttons on panels are made too, placed by their
  // position in the form. Each FLTK button carries its TButton as callback data. This runs only
  // from the constructor.
  void AddButtons(const TWinControl &parent) {
    for (const auto &c : parent.Controls()) {
      if (auto *b = dynamic_cast<TButton *>(c.get())) {
        const TBounds at = b->InForm();
        auto *button = new Fl_Button(ClientX() + at.Left, ClientY() + at.Top, at.Width, at.Height,
                                     b->Caption.c_str());
        button->labelfont(FlFont(b->Font));
        button->labelsize(FlSize(b->Font));
        button->color(FlColor(clBtnFace));
        button->callback(&FormWindow::ButtonPressed, b);
        if (!b->Visible)
          button->hide();
      } else if (auto *w = dynamic_cast<TWinControl *>(c.get())) {
        AddButtons(*w);
      }
    }
  }

  // Hidden controls are skipped, along with everything inside a hidden panel. A panel's children
  // are drawn after its face and bevels, so they lie on top.
  void DrawControls(const TWinControl &parent) {
    for (const auto &c : parent.Controls()) {
      if (!c->Visible)
        continue;
      const TBounds b = c->InForm();
      const int x = ClientX() + b.Left, y = ClientY() + b.Top;
      if (auto *shape = dynamic_cast<const TShape *>(c.get())) {
        // Only the two round types get rounded corners. Every other shape is drawn as a
        // brush-coloured rectangle with a one-pixel outline in the pen colour.
        if (shape->Shape == stRoundRect || shape->Shape == stRoundSquare) {
          RoundRect(x, y, b.Width, b.Height, FlColor(shape->Pen.Color), FlColor(shape->Brush.Color),
                    shape->Pen.Width);
          continue;
        }
        fl_color(FlColor(shape->Brush.Color));
        fl_rectf(x, y, b.Width, b.Height);
        fl_color(FlColor(shape->Pen.Color));
        fl_rect(x, y, b.Width, b.Height);
      } else if (auto *label = dynamic_cast<const TLabel *>(c.get())) {
        DrawLabel(*label, x, y, b.Width, b.Height);
      } else if (auto *image = dynamic_cast<const TImage *>(c.get())) {
        DrawPicture(*image, x, y);
      } else if (auto *panel = dynamic_cast<const TPanel *>(c.get())) {
        fl_color(FlColor(clBtnFace));
        fl_rectf(x, y, b.Width, b.Height);
        Bevel(panel->BevelOuter, x, y, b.Width, b.Height);
        Bevel(panel->BevelInner, x + 1, y + 1, b.Width - 2, b.Height - 2);
        DrawControls(*panel);
      }
    }
  }

  static void DrawPicture(const TImage &image, int x, int y) {
    auto &picture = const_cast<TBitmap &>(image.Picture);
    const int w = picture.GetWidth(), h = picture.GetHeight();
    // Only non-empty 24-bit pictures are drawn, at their own size from the control's top left.
    if (w <= 0 || h <= 0 || picture.PixelFormat() != pf24bit)
      return;
    std::vector<uchar> rgb(size_t(w) * size_t(h) * 3);
    for (int row = 0; row < h; ++row) {
      const auto *bgr = static_cast<const uchar *>(picture.ScanLine(row));
      for (int i = 0; i < w; ++i)
        for (int k = 0; k < 3; ++k)
          rgb[(size_t(row) * size_t(w) + size_t(i)) * 3 + size_t(k)] = bgr[i * 3 + 2 - k];
    }
    fl_draw_image(rgb.data(), x, y, w, h, 3);
  }

  static void ButtonPressed(Fl_Widget *, void *button) {
    SendMessageA(static_cast<TButton *>(button)->Handle(), BM_CLICK, 0, 0);
  }
  static void CloseBox(Fl_Widget *, void *self) {
    SendMessageA(static_cast<FormWindow *>(self)->form_.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  }

  // The form must outlive this window; the watcher drops the window when the form's window is
  // destroyed.
  TForm &form_;
};

// Asks a window manager, when there is one, to keep the window above others.
void KeepAbove(Fl_Window &window) {
  // Follows the EWMH convention: a _NET_WM_STATE client message to the root window asks to add
  // _NET_WM_STATE_ABOVE. XRaiseWindow then raises the window even where no window manager answers.
  // Nothing happens before the window has an X id.
  Display *display = fl_display;
  const Window xid = fl_xid(&window);
  if (!display || !xid)
    return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1; // add
  event.xclient.data.l[1] = long(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XRaiseWindow(display, xid);
}

class DisplayWatcher final : public ql::WindowWatcher {
public:
  // The thread that made the watcher, which is the thread that opened the display in
  // StartFormDisplay.
  std::thread::id thread = std::this_thread::get_id();

  void WindowShown(HWND window, bool visible) override {
    TForm *form = FormOf(window);
    if (!form)
      return;
    // Panel and button windows only redraw their form; FLTK shows or hides only the form's own top
    // window.
    if (form->Handle() != window) {
      Redraw(form);
      return;
    }
    // The FormWindow is made at the first showing and kept across hides and shows. operator[]
    // leaves an empty slot when a form is hidden before it was ever shown.
    auto &shown = windows_[window];
    if (!visible) {
      if (shown)
        shown->hide();
      // Fl::check makes FLTK act on the change at once instead of at the next pump.
      Fl::check();
      return;
    }
    if (!shown)
      shown = std::make_unique<FormWindow>(*form);
    shown->show();
    if (form->FormStyle == fsStayOnTop)
      KeepAbove(*shown);
    Fl::check();
  }
  void WindowChanged(HWND window) override {
    if (TForm *form = FormOf(window))
      Redraw(form);
  }
  void WindowDestroyed(HWND window) override {
    // Erasing the entry deletes the FLTK window along with its FormWindow.
    if (std::this_thread::get_id() == thread)
      windows_.erase(window);
  }

private:
  // Only the display's own thread may draw.
  TForm *FormOf(HWND window) {
    if (std::this_thread::get_id() != thread)
      return nullptr;
    TWinControl *control = ql::ControlOfWindow(window);
    // A child window resolves to its form through OwnerForm.
    return control ? control->OwnerForm() : nullptr;
  }
  void Redraw(TForm *form) {
    // Forms that were never shown have no FormWindow and are not redrawn. The title is refreshed
    // from the caption as well.
    if (auto it = windows_.find(form->Handle()); it != windows_.end() && it->second) {
      it->second->label(form->Caption.c_str());
      it->second->redraw();
    }
  }
  std::map<HWND, std::unique_ptr<FormWindow>> windows_;
};

bool &DisplayOpen() {
  static bool open = false;
  return open;
}

} // namespace

namespace ql {

void StartFormDisplay() {
  static std::once_flag once;
  // Runs once per process. A missing, empty or unopenable DISPLAY leaves forms headless for the
  // whole run, with no later retry.
  std::call_once(once, [] {
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
      return;
    Display *display = XOpenDisplay(name);
    if (!display)
      return;
    // FLTK is given the connection opened here instead of opening its own.
    fl_open_display(display);
    // Static, so the watcher outlives every window it is told about.
    static DisplayWatcher watcher;
    AddWindowWatcher(&watcher);
    // Activity on the X connection's socket runs Fl::check, so waiting for messages also serves
    // the display.
    AddMessageSource(ConnectionNumber(display), [] { Fl::check(); });
    DisplayOpen() = true;
  });
}

void PumpFormDisplay() {
  if (DisplayOpen())
    Fl::check();
}

bool FormsOnDisplay() {
  return DisplayOpen();
}

} // namespace ql
