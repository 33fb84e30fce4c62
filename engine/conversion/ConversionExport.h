#pragma once
// The engine's conversion export: turns one job file into a folder of web
// pages and returns the result code of the last printed page converted.
#include "common/ConversionOptions.h"
#include "common/QLServerTypeLib.h"

#include <cstdint>

// Server must not be null; Events may be. The time-outs are accepted and
// not used. An error during the conversion (a failing property read or
// event, a file that cannot be written) ends it with the code 600 and no
// completion event; the pages saved before stay. No exception leaves the
// export; without a server it gives 600 at once.
extern "C" __attribute__((visibility("default"))) std::int16_t
ConvertPrintedJobToHTML(TConversionOptions Options, std::int32_t QueueTimeOut, std::int32_t TimeOut,
                        IDispatch *Events, IQLServer *Server);
