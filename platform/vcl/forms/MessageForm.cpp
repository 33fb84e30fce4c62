// Message boxes on a display: a dialog form of the window model with the
// text and the buttons of the box's kind, run until a button answers it.
// A program whose boxes are to be shown links the forms library whole (see
// tools/install), so that this file registers itself with MessageBoxA.
#include "platform/vcl/forms/FormDisplay.h"
#include "platform/vcl/forms/Forms.h"

#include <algorithm>
#include <vector>

namespace {

struct BoxButton {
  const char *caption;
  int answer;
};

// The buttons of each kind of box, in order.
std::vector<BoxButton> ButtonsOf(UINT type) {
  switch (type & 0xF) {
  case MB_OKCANCEL:
    return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
  case MB_ABORTRETRYIGNORE:
    return {{"&Abort", IDABORT}, {"&Retry", IDRETRY}, {"&Ignore", IDIGNORE}};
  case MB_YESNOCANCEL:
    return {{"&Yes", IDYES}, {"&No", IDNO}, {"Cancel", IDCANCEL}};
  case MB_YESNO:
    return {{"&Yes", IDYES}, {"&No", IDNO}};
  case MB_RETRYCANCEL:
    return {{"&Retry", IDRETRY}, {"Cancel", IDCANCEL}};
  default:
    return {{"OK", IDOK}};
  }
}

std::vector<std::string> TextLines(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r')
      continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty() || lines.empty())
    lines.push_back(line);
  return lines;
}

class TMessageForm : public TForm {
public:
  int Answer = 0;

  TMessageForm(const std::string &text, const std::string &caption, UINT type) {
    constexpr int Margin = 12, ButtonWidth = 75, ButtonHeight = 23, Gap = 6, CharWidth = 7,
                  LineHeight = 14, MaxTextWidth = 480;
    Caption = caption;
    BorderStyle = bsDialog;
    BorderIcons = biSystemMenu;
    Position = poScreenCenter;
    FormStyle = fsStayOnTop;
    const auto buttons = ButtonsOf(type);
    const std::vector<std::string> lines = TextLines(text);
    size_t longest = 0;
    int rows = 0;
    for (const auto &l : lines)
      longest = std::max(longest, l.size());
    const int textWidth = std::min(MaxTextWidth, int(longest) * CharWidth + CharWidth);
    for (const auto &l : lines)
      rows += std::max(1, (int(l.size()) * CharWidth + textWidth - 1) / textWidth);
    const int row = int(buttons.size()) * (ButtonWidth + Gap) - Gap;
    ClientWidth = std::max(textWidth, row) + 2 * Margin;
    const int textHeight = rows * LineHeight;
    ClientHeight = Margin + textHeight + Margin + ButtonHeight + Margin;

    Add<TLabel>([&](TLabel &l) {
      l.Name = "Message";
      l.Bounds = {Margin, Margin, ClientWidth - 2 * Margin, textHeight};
      l.WordWrap = true;
      l.Caption = text;
    });
    const UINT defaultIndex = std::min<UINT>((type >> 8) & 0xF, UINT(buttons.size() - 1));
    int left = (ClientWidth - row) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
      const BoxButton b = buttons[i];
      Add<TButton>([&](TButton &button) {
        button.Name = std::string("Button") + std::to_string(i + 1);
        button.Bounds = {left, ClientHeight - Margin - ButtonHeight, ButtonWidth, ButtonHeight};
        button.Caption = b.caption;
        button.Default = i == defaultIndex;
        // Escape answers as Cancel does, or as OK in a box of OK alone.
        button.Cancel = b.answer == IDCANCEL || (buttons.size() == 1 && b.answer == IDOK);
        if (button.Cancel)
          cancelAnswer_ = b.answer;
        button.TabOrder = int(i);
        button.OnClick = [this, answer = b.answer](TObject *) {
          Answer = answer;
          Close();
        };
      });
      left += ButtonWidth + Gap;
    }
    // The close box answers as Escape does; a box without a Cancel button
    // is not closed by it.
    OnClose = [this](TCloseAction &action) {
      if (!Answer)
        Answer = cancelAnswer_;
      if (!Answer)
        action = caNone;
    };
    Realize();
  }

private:
  int cancelAnswer_ = 0;
};

int ShowMessageBox(HWND, const std::string &text, const std::string &caption, UINT type) {
  ql::StartFormDisplay();
  if (!ql::FormsOnDisplay())
    return 0;
  TMessageForm form(text, caption, type);
  form.Show();
  while (form.IsVisible())
    WaitForMessages(100);
  return form.Answer;
}

// Message boxes go to the display wherever this file is linked in.
struct PresenterRegistration {
  PresenterRegistration() { ql::SetMessageBoxPresenter(&ShowMessageBox); }
} registration;

} // namespace
