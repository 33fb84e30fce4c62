#pragma once
// The display of forms: with DISPLAY set, each visible form of the window
// model is a real window drawn by FLTK on the thread that opened the
// display; its buttons, keys and close box act through the model.
#include "platform/vcl/forms/Forms.h"

namespace ql {

// Opens the display once, when DISPLAY names one that can be opened.
void StartFormDisplay();
// Handles the display's pending events (nothing without a display).
void PumpFormDisplay();
// The control whose window this is, or null.
TWinControl *ControlOfWindow(HWND window);

} // namespace ql
