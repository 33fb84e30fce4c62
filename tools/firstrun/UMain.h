#pragma once
// The welcome window shown after installation: a few words on the product
// and links to the samples, the two manuals and the desktop product's site.
#include "platform/vcl/forms/Forms.h"

#include <string>

// The folder of the running program, ending with a backslash.
std::string GetAppFolder();

class TMainForm : public TForm {
public:
  TMainForm();

  TPanel *Panel1;
  TShape *Shape1;
  TImage *Image1;
  TLabel *Label1;
  TLabel *Label2;
  TLabel *Label7;
  TLabel *Label10;
  TLabel *Label4;
  TLabel *Label11;
  TLabel *Label5;
  TLabel *Label12;
  TLabel *Label6;
  TLabel *Label13;
  TShape *Shape2;
  TLabel *Label8;
  TLabel *Label9;
  TLabel *Label3;
  TButton *Button1;

  void Label3Click(TObject *Sender);
  void Label11Click(TObject *Sender);
  void Label12Click(TObject *Sender);
  void Label13Click(TObject *Sender);
  void Button1Click(TObject *Sender);

private:
  TLabel *AddLabel(const char *name, TBounds bounds, const std::string &caption);
  // A blue, bold, underlined link.
  TLabel *AddLink(const char *name, TBounds bounds, const std::string &caption);
  void Open(const char *verb, const std::string &target);
};
