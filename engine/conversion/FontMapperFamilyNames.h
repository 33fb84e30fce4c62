#pragma once
// Font-family lists come from documents and from the mapping file; before
// one is written into a style block it is cut down to plain family names.
#include <string>
#include <string_view>

// Keeps of each comma-separated name only letters, digits, blanks, hyphens
// and underscores, drops names left empty, and quotes a name where CSS
// needs it (blanks, or a start that is not an identifier start).
std::string SanitizeFontFamilyList(std::string_view list);
