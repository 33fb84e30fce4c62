// libQLEngine.so: its start-up and the list of its C exports.
//
// The exports are defined by the subsystems with extern "C" and WINAPI;
// the whole archives of the subsystems are linked in, so each one is kept
// under its own name. This file names them in one place so that a missing
// definition fails the link of the library rather than a caller at run time.
#include "engine/conversion/ConversionExport.h"
#include "engine/jobstore/ErrorCodes.h"
#include "engine/jobstore/JobStoreExports.h"
#include "engine/printing/PrintRun.h"
#include "platform/vcl/SysUtils.h"

namespace {

using ExportAddress = const void *;

[[maybe_unused]] const ExportAddress EngineExports[] = {
    reinterpret_cast<ExportAddress>(&CleanPrintQueue),
    reinterpret_cast<ExportAddress>(&GetPrintedJobCount),
    reinterpret_cast<ExportAddress>(&ScanForPrintedJobs),
    reinterpret_cast<ExportAddress>(&ExtractPrintedJobInfo),
    reinterpret_cast<ExportAddress>(&EnumPrintedJobs),
    reinterpret_cast<ExportAddress>(&GetLastPrintedJob),
    reinterpret_cast<ExportAddress>(&GetPrintedJobs),
    reinterpret_cast<ExportAddress>(&GetErrorString),
    reinterpret_cast<ExportAddress>(&DeletePrintJob),
    reinterpret_cast<ExportAddress>(&StartPrint),
    reinterpret_cast<ExportAddress>(&StopPrint),
    reinterpret_cast<ExportAddress>(&PrintFiles),
    reinterpret_cast<ExportAddress>(&PrintFilesCallback),
    reinterpret_cast<ExportAddress>(&ConvertPrintedJobToHTML),
};

// Temporary file names of job files draw random numbers: seed them once
// when the library is loaded. The job-number lock is a static object of the
// job store, made on loading and freed on unloading.
struct EngineStartup {
  EngineStartup() { Randomize(); }
};
const EngineStartup startup;

} // namespace
