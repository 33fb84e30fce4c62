/*
 * Checks one name byte by byte and reports the first disallowed byte in the order they occur. Only
 * after the whole scan are "." and ".." refused. Bytes 0x80 and above are allowed.
 */
#include "common/WebPageNames.h"

#include <cstdio>

namespace {

bool IsDotName(const std::string &name) {
  return name == "." || name == "..";
}

std::string Shown(unsigned char c) {
  char code[8];
  // For example, a tab is shown as 0x09.
  std::snprintf(code, sizeof code, "0x%02X", c);
  return code;
}

} // namespace

std::string WebPageNameProblem(const std::string &property, const std::string &value) {
  const std::string what = property + " \"" + value + "\" is a file name, not a path: ";
  for (unsigned char c : value) {
    if (c == '\\' || c == '/')
      return what + "it may not hold \"" + char(c) + "\"";
    if (c == ':')
      return what + "it may not hold a drive's \":\"";
    if (c < 0x20 || c == 0x7F)
      return what + "it may not hold the control character " + Shown(c);
  }
  if (IsDotName(value))
    return what + "it may not be \"" + value + "\"";
  return {};
}

std::string WebPageNamesProblem(const std::string &fileName, const std::string &extension) {
  if (std::string problem = WebPageNameProblem("HtmlFilename", fileName); !problem.empty())
    return problem;
  // Neither being "." or "..", the two together cannot be either.
  return WebPageNameProblem("HtmlExtension", extension);
}
