#pragma once
// The viewer's "Quick Print" window: the file's name, "&Ok" (prints it),
// "&Printer..." and "Cancel"; it goes once a button ends it.
#include "platform/shell/WinUser.h"

#include <functional>
#include <string>

HWND OpenQuickPrintWindow(const std::string &fileName,
                          std::function<void(const std::string &)> print);
