#pragma once
// Device modes of the virtual printer: the default one and the paper a
// device mode asks for.
#include "platform/gdi/WinGdiTypes.h"

#include <string>

namespace ql::spool {

// A4 portrait, one copy, the printer's name as the device name.
DEVMODEA DefaultDevMode(const std::string &printer);
// Takes the fields that mode says it carries (dmFields) into base.
void MergeDevMode(DEVMODEA &base, const DEVMODEA &mode);
// The paper of a device mode in tenths of a millimetre, as it lies (the
// orientation applied): its own width and length when it gives them, else
// its paper size (A4 for an unknown one).
SIZE PaperTenths(const DEVMODEA &mode);

} // namespace ql::spool
