#include "engine/conversion/ConversionExport.h"

#include "common/UGlobal.h"
#include "engine/conversion/ConvertThread.h"
#include "engine/conversion/CropPass.h"
#include "engine/conversion/PageRenderer.h"
#include "engine/jobstore/ErrorCodes.h"
#include "engine/jobstore/ExportGuard.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/OleErrors.h"

#include <memory>

namespace {

std::int16_t Convert(const TConversionOptions &Options, IDispatch *Events, IQLServer *Server) {
  auto thread =
      std::make_unique<TConvertThread>(Events, Server, &RenderPage, &MeasureCropRect);
  thread->CopyOptions(Options);
  thread->ReadServerSettings();
  thread->Execute();
  return thread->ResultCode;
}

} // namespace

std::int16_t ConvertPrintedJobToHTML(TConversionOptions Options, std::int32_t, std::int32_t,
                                     IDispatch *Events, IQLServer *Server) {
  // The conversion reads its settings back through the server's interface.
  if (!Server)
    return ERR_EXCEPTION;
  // An error that ends the conversion gives its code; its message stays as
  // the thread's error information for the caller that wants the reason.
  SetErrorInfo(0, nullptr);
  return GuardExport(ERR_EXCEPTION, [&] {
    try {
      return Convert(Options, Events, Server);
    } catch (const std::exception &e) {
      SetErrorDescription(e.what());
      throw;
    }
  });
}
