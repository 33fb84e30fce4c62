#pragma once
// Per-thread error information: the description, source and help of the
// last failure that a member reported, for its caller to pick up.
#include "platform/com/ComInterfaces.h"

// Replaces the calling thread's error information (null clears it).
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo *errorInfo);
// Hands the thread's error information to the caller and clears it; S_FALSE
// with null when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo **errorInfo);
// A new, empty error object; query it for IErrorInfo to set it.
HRESULT CreateErrorInfo(ICreateErrorInfo **errorInfo);
