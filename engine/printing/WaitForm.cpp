/*
 * Builds the print-run wait window in code and tracks whether the user cancelled it. A white
 * client-filling shape lies behind a wrapped label, with a bevelled panel on the left holding a
 * framed 32x32 picture drawn pixel by pixel, and a Cancel button. Clicking the button sets
 * CancelPressed and closes the form. Each showing clears the flag again, so a caller reads
 * CancelPressed after a showing to learn whether that wait was cancelled.
 */
#include "engine/printing/WaitForm.h"

namespace {

// The window's picture: a printer with a sheet coming out of it.
void DrawPrinter(TBitmap &picture) {
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(32, 32);
  // Spans are half-open, [x0,x1) by [y0,y1). Each 24-bit row stores pixels as blue, green, red, so
  // b goes to the lowest byte.
  auto put = [&](int x0, int y0, int x1, int y1, BYTE r, BYTE g, BYTE b) {
    for (int y = y0; y < y1; ++y) {
      auto *row = static_cast<BYTE *>(picture.ScanLine(y));
      for (int x = x0; x < x1; ++x) {
        row[x * 3] = b;
        row[x * 3 + 1] = g;
        row[x * 3 + 2] = r;
      }
    }
  };
  // Later calls paint over earlier ones, so the full white fill comes first. The one-row black
  // spans at y=2 and y=12 then edge the grey and white areas drawn before them.
  put(0, 0, 32, 32, 255, 255, 255);
  put(9, 2, 23, 12, 255, 255, 255);
  put(9, 2, 23, 3, 0, 0, 0);
  put(3, 12, 29, 25, 128, 128, 128);
  put(3, 12, 29, 13, 0, 0, 0);
  put(6, 16, 26, 18, 0, 0, 0);
  put(8, 22, 24, 31, 255, 255, 255);
  // Three stripes at y=24, 26 and 28, each one pixel high, on the white area drawn just above.
  for (int y = 24; y < 30; y += 2)
    put(10, y, 22, y + 1, 0, 0, 128);
}

} // namespace

TWaitForm::TWaitForm() {
  Name = "WaitForm";
  Caption = "Waiting...";
  Bounds = {255, 209, 0, 0};
  ClientWidth = 219;
  ClientHeight = 93;
  BorderStyle = bsToolWindow;
  BorderIcons = biSystemMenu;
  FormStyle = fsStayOnTop;
  Font.Name = "Verdana";
  Font.Height = -11;
  // The flag is cleared on every showing, not once at construction, so a cancel from an earlier
  // wait does not carry over.
  OnShow = [this](TObject *sender) { FormShow(sender); };

  // Added first, so the controls added later draw over it. The label is Transparent, so this white
  // shows through behind its text.
  Shape2 = Add<TShape>([](TShape &s) {
    s.Name = "Shape2";
    s.Align = alClient;
    s.Pen.Color = clWhite;
  });
  Label1 = Add<TLabel>([](TLabel &l) {
    l.Name = "Label1";
    l.Bounds = {52, 2, 173, 54};
    l.Transparent = true;
    l.WordWrap = true;
    l.Caption = "Quenlith is waiting for your document to finish printing.  To stop waiting, "
                "click the \"Cancel\" button.";
  });
  Panel1 = Add<TPanel>([](TPanel &p) {
    p.Name = "Panel1";
    p.Bounds = {0, 0, 47, 93};
    p.BevelInner = bvRaised;
    p.BevelOuter = bvLowered;
  });
  // Shape1 and Image1 are children of Panel1, so their bounds are measured from the panel's
  // corner, not the form's.
  Shape1 = Panel1->Add<TShape>([](TShape &s) {
    s.Name = "Shape1";
    s.Bounds = {5, 5, 36, 35};
  });
  Image1 = Panel1->Add<TImage>([](TImage &i) {
    i.Name = "Image1";
    i.Bounds = {7, 6, 32, 32};
    i.AutoSize = true;
    DrawPrinter(i.Picture);
  });
  Button1 = Add<TButton>([this](TButton &b) {
    b.Name = "Button1";
    b.Bounds = {88, 60, 75, 25};
    b.Caption = "Cancel";
    // With both Default and Cancel set, Enter and Escape each trigger Button1Click.
    b.Default = true;
    b.Cancel = true;
    b.TabOrder = 0;
    b.OnClick = [this](TObject *sender) { Button1Click(sender); };
  });
  Realize();
}

void TWaitForm::Button1Click(TObject *) {
  CancelPressed = true;
  Close();
}

void TWaitForm::FormShow(TObject *) {
  CancelPressed = false;
}
