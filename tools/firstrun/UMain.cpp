/*
 * Builds the welcome window in code. The constructor sets the form's own properties, then adds a
 * left panel with a framed, painted product picture, headings, descriptions, link labels and a
 * Quit button, and calls Realize only after every control is in place. Each link label and the
 * description under it share one click handler. The handlers pass a target beside the running
 * program, or the desktop site, to the shell through Open. AddLabel is the common builder, and
 * AddLink adds the link look on top of it.
 */
#include "tools/firstrun/UMain.h"

#include "common/BuildSettings.h"
#include "platform/shell/ShellApi.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/forms/Application.h"

namespace {

// The product's picture: a printed page turning into a web page.
void DrawProductPicture(TBitmap &picture) {
  // The 85 by 65 size matches Image1's bounds.
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(85, 65);
  TCanvas &canvas = *picture.Canvas();
  auto fill = [&](int left, int top, int right, int bottom, TColor color) {
    canvas.Brush.Color = color;
    canvas.FillRect(Rect(left, top, right, bottom));
  };
  const TColor dark = TColor(0x663300), grey = TColor(0x404040), yellow = TColor(0x00CCFF),
               sky = TColor(0xCC9966);
  // Each fill paints from (left, top) up to but not including (right, bottom), so these bounds
  // cover the whole picture in the dark colour first.
  fill(0, 0, 85, 65, dark);
  // The printed page, its lines of text.
  fill(8, 8, 38, 57, clWhite);
  // Two-pixel text lines every five pixels give y = 14, 19, and so on up to 49, eight lines in
  // all.
  for (int y = 14; y < 52; y += 5)
    fill(12, y, 34, y + 2, grey);
  // The arrow between them.
  fill(41, 31, 49, 34, yellow);
  // The shaft above runs over x 41 to 49 and y 31 to 34; this taller bar at x 47 to 49 forms its
  // head.
  fill(47, 28, 49, 37, yellow);
  // The web page: a title bar, a picture and links.
  fill(51, 8, 79, 57, clWhite);
  fill(51, 8, 79, 13, clNavy);
  fill(55, 17, 75, 31, sky);
  // Four link bars, at y = 35, 40, 45 and 50.
  for (int y = 35; y < 52; y += 5)
    fill(55, y, 75, y + 2, clBlue);
}

} // namespace

std::string GetAppFolder() {
  // ExtractFilePath keeps the trailing separator, so callers append file and folder names
  // directly.
  return ExtractFilePath(Application->ExeName());
}

TMainForm::TMainForm() {
  Name = "MainForm";
  Caption = "Quenlith - Firstrun";
  ClientWidth = 592;
  ClientHeight = 412;
  BorderStyle = bsDialog;
  BorderIcons = biSystemMenu;
  Position = poScreenCenter;
  Color = clWhite;
  Font.Name = "Verdana";
  Font.Height = -11;

  // Bounds are left, top, width and height, so the panel is 103 wide and spans the full 412 of the
  // client height.
  Panel1 = Add<TPanel>([](TPanel &p) {
    p.Name = "Panel1";
    p.Bounds = {0, 0, 103, 412};
    p.Align = alLeft;
    p.BevelInner = bvRaised;
    p.BevelOuter = bvLowered;
  });
  // The shape is one pixel larger on every side than Image1 at (8, 8) sized 85 by 65, so it frames
  // the picture.
  Shape1 = Panel1->Add<TShape>([](TShape &s) {
    s.Name = "Shape1";
    s.Bounds = {7, 7, 87, 67};
  });
  Image1 = Panel1->Add<TImage>([](TImage &i) {
    i.Name = "Image1";
    i.Bounds = {8, 8, 85, 65};
    i.AutoSize = true;
    DrawProductPicture(i.Picture);
  });
  Label1 = AddLabel("Label1", {112, 8, 270, 18}, "Firstrun with Quenlith");
  Label1->Font.Style = fsBold;
  Label1->Font.Height = -16;
  Label2 = AddLabel("Label2", {112, 47, 465, 39},
                    "Welcome to Quenlith.  Quenlith HTML Conversion Engine dynamically converts "
                    "Microsoft Office and most other Windows documents into pure HTML reataining "
                    "the layout, formatting and images.");
  Label2->WordWrap = true;
  Label7 = AddLabel("Label7", {112, 98, 442, 39},
                    "Quenlith gives IT staff and developers powerful control over how their "
                    "documents are converted via a flexible COM interface that can be used from "
                    "most scripting and programming languages. ");
  Label7->WordWrap = true;
  Label10 = AddLabel("Label10", {112, 150, 237, 13}, "To get started, check out the links below:");

  // Each handler is bound once and given to both a link and the description below it, so clicking
  // either one opens the same target.
  auto samples = [this](TObject *sender) { Label11Click(sender); };
  auto quickStart = [this](TObject *sender) { Label12Click(sender); };
  auto manual = [this](TObject *sender) { Label13Click(sender); };
  // Descriptions wrap and show the hand cursor like links but keep the plain font; the handler is
  // moved into the label.
  auto text = [this](const char *name, TBounds bounds, const char *caption, TNotifyEvent click) {
    TLabel *label = AddLabel(name, bounds, caption);
    label->WordWrap = true;
    label->Cursor = crHandPoint;
    label->OnClick = std::move(click);
    return label;
  };
  Label4 = AddLink("Label4", {112, 184, 55, 13}, "Samples");
  Label4->OnClick = samples;
  Label11 = text("Label11", {112, 200, 256, 39},
                 "View and try some sample scripts then use them as a basis to customize Quenlith "
                 "so it best fits your needs.",
                 samples);
  Label5 = AddLink("Label5", {112, 248, 113, 13}, "Quick Start Guide");
  Label5->OnClick = quickStart;
  Label12 = text("Label12", {112, 264, 251, 39},
                 "Check out the Quick Start Guide to get a better understanding of what Quenlith "
                 "can do for you and where to go from here.",
                 quickStart);
  Label6 = AddLink("Label6", {112, 312, 116, 13}, "Reference Manual");
  Label6->OnClick = manual;
  Label13 = text("Label13", {112, 328, 265, 52},
                 "The reference manual gives you a thorough description of how Quenlith works, how "
                 "to implement Quenlith in your organization and a detailed explanation of each "
                 "command.",
                 manual);

  Shape2 = Add<TShape>([](TShape &s) {
    s.Name = "Shape2";
    s.Bounds = {378, 158, 400, 141};
    s.Shape = stRoundRect;
    s.Brush.Color = clSilver;
    s.Pen.Color = clSilver;
  });
  Label8 = AddLabel("Label8", {402, 168, 106, 13}, "Desktop Users...");
  Label8->Font.Style = fsBold;
  Label8->Transparent = true;
  Label9 = AddLabel("Label9", {402, 192, 163, 65},
                    "If a desktop version of Quenlith would better suit your needs, download "
                    "Brontal which is powered by Quenlith.");
  Label9->WordWrap = true;
  Label9->Transparent = true;
  Label3 = AddLink("Label3", {402, 268, 175, 13}, DesktopWebSite);
  // This replaces AddLink's bold-and-underline style with underline alone.
  Label3->Font.Style = fsUnderline;
  Label3->Transparent = true;
  Label3->OnClick = [this](TObject *sender) { Label3Click(sender); };

  Button1 = Add<TButton>([this](TButton &b) {
    b.Name = "Button1";
    b.Bounds = {504, 376, 75, 25};
    b.Caption = "&Quit";
    // Cancel makes Escape click this button, which closes the window; TabOrder 0 puts it first in
    // the tab order.
    b.Cancel = true;
    b.TabOrder = 0;
    b.OnClick = [this](TObject *sender) { Button1Click(sender); };
  });
  Realize();
}

TLabel *TMainForm::AddLabel(const char *name, TBounds bounds, const std::string &caption) {
  return Add<TLabel>([&](TLabel &l) {
    l.Name = name;
    l.Bounds = bounds;
    l.Caption = caption;
  });
}

TLabel *TMainForm::AddLink(const char *name, TBounds bounds, const std::string &caption) {
  // Only colour, style and cursor change on top of AddLabel; the caller sets OnClick.
  TLabel *label = AddLabel(name, bounds, caption);
  label->Font.Color = clBlue;
  label->Font.Style = fsBold | fsUnderline;
  label->Cursor = crHandPoint;
  return label;
}

void TMainForm::Open(const char *verb, const std::string &target) {
  // Whatever the shell reports (no such file, no program for it) is left
  // to the shell: the window has nothing to add.
  ShellExecuteA(Handle(), verb, target.c_str(), nullptr, nullptr, SW_SHOW);
}

void TMainForm::Label3Click(TObject *) {
  Open("open", DesktopWebSite);
}

void TMainForm::Label11Click(TObject *) {
  // The explore verb opens the Samples folder in a file window.
  Open("explore", GetAppFolder() + "Samples\\");
}

void TMainForm::Label12Click(TObject *) {
  Open("open", GetAppFolder() + "Quick Start.doc");
}

void TMainForm::Label13Click(TObject *) {
  Open("open", GetAppFolder() + "Manual.doc");
}

void TMainForm::Button1Click(TObject *) {
  // Closing the main form ends Application->Run in Firstrun's main, which then returns 0.
  Close();
}
