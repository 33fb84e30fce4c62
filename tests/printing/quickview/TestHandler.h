#pragma once
// A context-menu handler for the Quick Print tests, loaded in-process by
// the shell like any registered handler. Its command opens a "Quick Print"
// window (after a delay, from a timer of the calling thread); the window
// records the clicks of its buttons.

inline constexpr const char *TestHandlerClsid = "{5C7D0F41-2B8E-4A9C-9E3D-71A2B4C6D801}";

extern "C" {
// delayMs before the window opens; withPrinter: whether it has "&Printer...".
void TestHandlerConfigure(unsigned delayMs, bool withPrinter);
// What happened, one line each: "invoked <file>", "window", "ok (printer
// pushed)", ...
const char *TestHandlerEvents();
}
