/*
 * Converts between HRESULT failure codes and exceptions in both directions. OleCheck turns a
 * failure into an EOleSysError, preferring the description from the thread's error information and
 * falling back to OleErrorText's fixed text. HandleSafeCallException goes the other way: it
 * rethrows the exception in flight to classify it, records its message through
 * SetErrorDescription, and returns a failure code for the member to hand back.
 */
#include "platform/com/OleErrors.h"

#include "platform/base/WinNls.h"
#include "platform/com/BStr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Guid.h"
#include "platform/vcl/SysUtils.h"

#include <cstdio>
#include <exception>

// Codes missing from the table get a generic text with the code as eight hex digits; for example
// 0x80070005 gives "OLE error 80070005".
std::string OleErrorText(HRESULT hr) {
  switch (hr) {
  case E_UNEXPECTED:
    return "Catastrophic failure";
  case E_NOTIMPL:
    return "Not implemented";
  case E_NOINTERFACE:
    return "No such interface supported";
  case E_POINTER:
    return "Invalid pointer";
  case E_FAIL:
    return "Unspecified error";
  case E_OUTOFMEMORY:
    return "Out of memory";
  case E_INVALIDARG:
    return "The parameter is incorrect";
  case DISP_E_MEMBERNOTFOUND:
    return "Member not found";
  case DISP_E_TYPEMISMATCH:
    return "Type mismatch";
  case DISP_E_UNKNOWNNAME:
    return "Unknown name";
  case DISP_E_BADPARAMCOUNT:
    return "Invalid number of parameters";
  case DISP_E_PARAMNOTFOUND:
    return "Parameter not found";
  case DISP_E_OVERFLOW:
    return "Out of present range";
  case DISP_E_EXCEPTION:
    return "Exception occurred";
  case CONNECT_E_CANNOTCONNECT:
    return "Cannot connect";
  case CONNECT_E_NOCONNECTION:
    return "Not connected";
  case RPC_E_DISCONNECTED:
    return "The object invoked has disconnected from its clients";
  case RPC_E_CALL_REJECTED:
    return "Call was rejected by callee";
  case RPC_E_WRONG_THREAD:
    return "The application called an interface that was marshalled for a different thread";
  case RPC_E_TIMEOUT:
    return "This operation returned because the timeout period expired";
  default:
    break;
  }
  // 48 bytes leave room for the fixed prefix, eight hex digits and the terminator.
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "OLE error %08X", unsigned(hr));
  return buffer;
}

void OleCheck(HRESULT hr) {
  // Every success code, S_FALSE included, returns without touching the thread's error information.
  if (SUCCEEDED(hr))
    return;
  std::string message;
  ql::ComPtr<IErrorInfo> info;
  // GetErrorInfo reports S_FALSE with no object when nothing is set, so only S_OK counts here.
  // Reading the information also clears it from the thread.
  if (GetErrorInfo(0, info.out()) == S_OK && info) {
    ql::TBStr description;
    if (SUCCEEDED(info->GetDescription(description.out())))
      message = description.ansi();
  }
  // An empty description, or one that could not be read, falls back to the fixed text of the code.
  if (message.empty())
    message = OleErrorText(hr);
  throw EOleSysError(message, hr);
}

void SetErrorDescription(const std::string &description, const std::string &source) {
  ql::ComPtr<ICreateErrorInfo> create;
  // If the error object cannot be created, the thread's error information stays as it was and
  // nothing is reported.
  if (FAILED(CreateErrorInfo(create.out())))
    return;
  // The converted strings are held in locals so the pointers passed to SetDescription and
  // SetSource remain valid during those calls.
  std::u16string d = ql::AnsiToWide(description), s = ql::AnsiToWide(source);
  create->SetDescription(d.data());
  create->SetSource(s.data());
  ql::ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.outVoid())))
    SetErrorInfo(0, info.get());
}

// Must be called while an exception is being handled; the bare throw rethrows it so the catch
// clauses can tell its type.
HRESULT HandleSafeCallException() {
  try {
    throw;
  } catch (const EOleSysError &e) {
    SetErrorDescription(e.Message());
    // Only a negative code is passed on. An EOleSysError carrying zero or a positive code becomes
    // E_UNEXPECTED, so the caller still sees a failure.
    return e.ErrorCode < 0 ? e.ErrorCode : E_UNEXPECTED;
  } catch (const std::exception &e) {
    SetErrorDescription(e.what());
    return E_UNEXPECTED;
  } catch (...) {
    // An exception of unknown type has no text, so the fixed text of E_UNEXPECTED serves as the
    // message.
    SetErrorDescription(OleErrorText(E_UNEXPECTED));
    return E_UNEXPECTED;
  }
}
