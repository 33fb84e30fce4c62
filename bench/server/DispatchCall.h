#pragma once
// Late-bound calls on a server object for the server benchmarks: the
// arguments in their written order, owned by the call and cleared after it.
#include "platform/com/BStr.h"
#include "platform/com/ComCore.h"

#include <string>
#include <vector>

namespace bench {

inline HRESULT Invoke(IDispatch *object, DISPID id, WORD flags, std::vector<VARIANT> args,
                      VARIANT *result) {
  DISPID put = DISPID_PROPERTYPUT;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS dp{reversed.empty() ? nullptr : reversed.data(),
                flags == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(reversed.size()),
                flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  HRESULT hr = object->Invoke(id, GUID_NULL, 0, flags, &dp, result, nullptr, nullptr);
  for (auto &a : args)
    VariantClear(&a);
  return hr;
}

inline VARIANT Text(const std::string &text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = ql::BStrFromAnsi(text);
  return v;
}

inline VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

} // namespace bench
