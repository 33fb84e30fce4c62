#pragma once
// The class library's application object: the program's title and file,
// its main form and the message loop that runs until that form closes.
#include "platform/vcl/forms/Forms.h"

#include <memory>
#include <string>

class TApplication {
public:
  std::string Title;

  void Initialize() {}
  // The running program's file, as a Windows path.
  std::string ExeName() const;
  // Makes the form; the first one made is the main form.
  template <typename T> T *CreateForm() {
    forms_.push_back(std::make_unique<T>());
    return static_cast<T *>(forms_.back().get());
  }
  TForm *MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }
  // Shows the main form and handles messages until it is closed; then
  // frees the forms.
  void Run();

private:
  std::vector<std::unique_ptr<TForm>> forms_;
};

extern TApplication *Application;
