#pragma once
// Quick Print: prints a file through the "quick print" command that a file
// viewer adds to the file's context menu, and the viewer's window.
#include "platform/base/WinTypes.h"

#include <string>

// True when the command was found, invoked and its window's buttons pressed.
bool QuickViewPrint(HWND Handle, const std::string &FileName);
