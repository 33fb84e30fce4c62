/*
 * Sends a status text to the client's event sink through IDispatch::Invoke with one BSTR argument,
 * then to the caller's status procedure.
 */
#include "engine/printing/PrintStatus.h"

#include "platform/com/BStr.h"
#include "platform/com/Guid.h"
#include "platform/com/OleErrors.h"
#include "platform/com/Variant.h"

void FirePrintFileStatus(IDispatch *Events, const std::string &status) {
  if (!Events)
    return;
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = ql::BStrFromAnsi(status);
  DISPPARAMS parameters{&argument, nullptr, 1, 0};
  const HRESULT hr = Events->Invoke(DISPID_PrintFileStatus, GUID_NULL, LOCALE_USER_DEFAULT,
                                    DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
  // Cleared before OleCheck, so the BSTR is freed even when Invoke failed and OleCheck raises.
  VariantClear(&argument);
  OleCheck(hr);
}

void ReportPrintStatus(IDispatch *Events, TPrintStatusCallback StatusCallback,
                       const std::string &status) {
  FirePrintFileStatus(Events, status);
  if (StatusCallback)
    StatusCallback(status.c_str());
}
