#pragma once
// The wait window of a print run: shown while the engine waits for a
// shell-printed document to reach the spool folder, with a Cancel button.
#include "platform/vcl/forms/Forms.h"

class TWaitForm : public TForm {
public:
  TWaitForm();

  TShape *Shape2;
  TLabel *Label1;
  TPanel *Panel1;
  TShape *Shape1;
  TImage *Image1;
  TButton *Button1;
  bool CancelPressed = false;

  void Button1Click(TObject *Sender);
  void FormShow(TObject *Sender);
};
