#pragma once
// Status texts of printing: the PrintFileStatus event of the client's sink
// and the caller's status procedure.
#include "engine/printing/PrintRun.h"

// Fires PrintFileStatus on the sink when there is one; a failing sink
// raises EOleSysError.
void FirePrintFileStatus(IDispatch *Events, const std::string &status);
// Both channels in turn: the event, then the status procedure.
void ReportPrintStatus(IDispatch *Events, TPrintStatusCallback StatusCallback,
                       const std::string &status);
