#include "engine/conversion/ConversionExport.h"

#include "common/UGlobal.h"
#include "engine/conversion/ConvertThread.h"
#include "engine/conversion/PageRenderer.h"
#include "platform/vcl/SysUtils.h"

#include <memory>

std::int16_t ConvertPrintedJobToHTML(TConversionOptions Options, std::int32_t, std::int32_t,
                                     IDispatch *Events, IQLServer *Server) {
  if (!Server)
    throw EOleSysError("The conversion needs the server's interface.", E_POINTER);
  auto thread =
      std::make_unique<TConvertThread>(Events, Server, &RenderPage, &AddMetafileContentBounds);
  thread->CopyOptions(Options);
  thread->ReadServerSettings();
  thread->Execute();
  return thread->ResultCode;
}
