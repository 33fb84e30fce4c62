#pragma once
// Which Office application a file belongs to, by its extension.
#include "platform/base/WinTypes.h"

#include <string>

inline constexpr BYTE OfficeKindOther = 0;
inline constexpr BYTE OfficeKindWord = 1;
inline constexpr BYTE OfficeKindExcel = 2;
inline constexpr BYTE OfficeKindPowerPoint = 3;

// 0 other, 1 Word, 2 Excel, 3 PowerPoint; extensions compare without
// regard to ASCII case.
BYTE GetOfficeFileKind(const std::string &FileName);
