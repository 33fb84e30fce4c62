#pragma once
// The font-substitutes table Windows keeps under
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\FontSubstitutes:
// old or generic face names and the installed face that stands for them.
#include "platform/base/WinTypes.h"

#include <string>
#include <utility>
#include <vector>

namespace ql {

#define QL_FONT_SUBSTITUTES_KEY "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes"

// The entries as Windows 2000 installs them ("Name" or "Name,charset" ->
// "Face" or "Face,charset").
const std::vector<std::pair<std::string, std::string>> &DefaultFontSubstitutes();
// The face that stands for face (requested in charset) in the machine's
// table (the registry key, or the defaults when the key is absent); face
// itself when the table has no entry. Names compare without regard to case.
std::string SubstituteFaceName(const std::string &face, BYTE charset);

} // namespace ql
