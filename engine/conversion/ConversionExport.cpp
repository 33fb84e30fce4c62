#include "engine/conversion/ConversionExport.h"

#include "common/UGlobal.h"
#include "engine/conversion/ConvertThread.h"
#include "engine/conversion/PageRenderer.h"
#include "engine/jobstore/ErrorCodes.h"
#include "engine/jobstore/ExportGuard.h"

#include <memory>

namespace {

std::int16_t Convert(const TConversionOptions &Options, IDispatch *Events, IQLServer *Server) {
  auto thread =
      std::make_unique<TConvertThread>(Events, Server, &RenderPage, &AddMetafileContentBounds);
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
  return GuardExport(ERR_EXCEPTION, [&] { return Convert(Options, Events, Server); });
}
