#pragma once
// The in-process automation layer in one include.
#include "platform/com/BStr.h"
#include "platform/com/ComInterfaces.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ComTypes.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Guid.h"
#include "platform/com/OleErrors.h"
#include "platform/com/TypeInfo.h"
#include "platform/com/Variant.h"
