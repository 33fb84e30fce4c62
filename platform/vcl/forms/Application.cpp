#include "platform/vcl/forms/Application.h"

#include "platform/fs/WinFiles.h"

namespace {
TApplication TheApplication;
} // namespace

TApplication *Application = &TheApplication;

std::string TApplication::ExeName() const {
  char path[4096];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n < sizeof path ? n : 0);
}

void TApplication::Run() {
  TForm *form = MainForm();
  if (!form)
    return;
  form->Show();
  while (form->IsVisible())
    WaitForMessages(100);
  // The application ends with its main form: the forms go while the
  // display is still there.
  forms_.clear();
}
