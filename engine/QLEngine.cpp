// libQLEngine.so: its start-up and the list of its C exports.
//
// The exports are defined by the subsystems with extern "C" and WINAPI;
// the whole archives of the subsystems are linked in, so each one is kept
// under its own name. This file names them in one place so that a missing
// definition fails the link of the library rather than a caller at run time.
#include "engine/jobstore/ErrorCodes.h"
#include "platform/vcl/SysUtils.h"

namespace {

using ExportAddress = const void *;

[[maybe_unused]] const ExportAddress EngineExports[] = {
    reinterpret_cast<ExportAddress>(&GetErrorString),
};

// Temporary file names of job files draw random numbers: seed them once
// when the library is loaded.
struct EngineStartup {
  EngineStartup() { Randomize(); }
};
const EngineStartup startup;

} // namespace
