/*
 * Fills the table of engine entry points that the server calls. Nine are taken by address, so the
 * loader binds them. The print run's three are looked up by name among the loaded images and stay
 * null when absent. Engine() builds the table once, on its first use.
 */
#include "server/EngineExports.h"

#include "engine/conversion/ConversionExport.h"
#include "engine/jobstore/ErrorCodes.h"
#include "engine/jobstore/JobStoreExports.h"

#include <dlfcn.h>

namespace {

template <typename F> void Bind(F &target, const char *name) {
  // RTLD_DEFAULT searches the symbols already loaded into the process, and dlsym gives null for a
  // name that is not found, so a missing export leaves its member null.
  target = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

} // namespace

TEngineExports BindEngineExports() {
  // The loader binds these: without them the program does not start.
  TEngineExports e{};
  e.CleanPrintQueue = &::CleanPrintQueue;
  e.ScanForPrintedJobs = &::ScanForPrintedJobs;
  e.GetPrintedJobs = &::GetPrintedJobs;
  e.GetPrintedJobCount = &::GetPrintedJobCount;
  e.ExtractPrintedJobInfo = &::ExtractPrintedJobInfo;
  e.GetLastPrintedJob = &::GetLastPrintedJob;
  e.DeletePrintJob = &::DeletePrintJob;
  e.GetErrorString = &::GetErrorString;
  e.ConvertPrintedJobToHTML = &::ConvertPrintedJobToHTML;
  // The print run's, when the engine has them.
  Bind(e.StartPrint, "StartPrint");
  Bind(e.StopPrint, "StopPrint");
  Bind(e.PrintFiles, "PrintFiles");
  return e;
}

TEngineExports &Engine() {
  // A function-local static, so the exports are bound on the first call to Engine() and every
  // later call returns the same table.
  static TEngineExports exports = BindEngineExports();
  return exports;
}
