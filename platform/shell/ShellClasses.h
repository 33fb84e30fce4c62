#pragma once
// How the shell finds what a file is: its classes under HKEY_CLASSES_ROOT
// and the verbs and commands they register.
#include <string>
#include <vector>

namespace ql {

// Whether text is an address ("http://...", "mailto:..."): a scheme of two
// or more letters and a colon, so that "C:\..." stays a path.
bool IsShellAddress(const std::string &text);

// The classes whose verbs apply to a file, most particular first: an
// address's scheme; "Directory" and "Folder" for a folder; the class that
// the extension's key names (or the extension's key itself) and then "*"
// for a document.
std::vector<std::string> ShellClassesOf(const std::string &file, bool isFolder);

// The class's default verb (its shell key's default value), or empty.
std::string DefaultVerbOf(const std::string &shellClass);
// The static verbs of a class in registry order, with their menu texts (the
// verb key's default value, else the verb itself).
struct ShellVerb {
  std::string verb;
  std::string caption;
};
std::vector<ShellVerb> VerbsOf(const std::string &shellClass);
// The command of class\shell\verb\command; empty when there is none.
std::string VerbCommandOf(const std::string &shellClass, const std::string &verb);

} // namespace ql
