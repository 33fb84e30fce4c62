#pragma once
// The names that the web page files are made of. HtmlFilename and
// HtmlExtension are joined to the document folder as they are, so each must
// be a name inside that folder, never a path out of it.
#include <string>

// Empty when value may be used as property's part of a web page file name,
// else why not: a path separator, a drive colon, a control character, or a
// name that is "." or "..".
std::string WebPageNameProblem(const std::string &property, const std::string &value);

// The problem of HtmlFilename, else that of HtmlExtension.
std::string WebPageNamesProblem(const std::string &fileName, const std::string &extension);
