#pragma once
// Between result codes and exceptions: a failure code raises EOleSysError
// with the thread's error description; an exception leaving an automation
// member becomes its result code and error information.
#include "platform/com/ComInterfaces.h"

#include <string>

// Raises EOleSysError for a failure code; the message is the description of
// the thread's error information when there is one, else a text naming the
// code.
void OleCheck(HRESULT hr);
// The fixed text of a failure code without a description.
std::string OleErrorText(HRESULT hr);
// Sets the thread's error information to a description (and source).
void SetErrorDescription(const std::string &description, const std::string &source = {});
// For use inside a catch block of a member: the code for the exception in
// flight (its own code when it is an EOleSysError with a negative code,
// else E_UNEXPECTED), after setting its message as error information.
HRESULT HandleSafeCallException();

namespace ql {
// Runs body inside the members' error frame.
template <typename F> HRESULT SafeCall(F &&body) {
  try {
    body();
    return S_OK;
  } catch (...) {
    return HandleSafeCallException();
  }
}
} // namespace ql
