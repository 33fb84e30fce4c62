/*
 * Reads HKEY_CLASSES_ROOT through TRegistry. It maps a file, folder or address to the classes
 * whose verbs apply, and a class to its default verb, its verbs with captions and each verb's
 * command. Every lookup opens keys read-only and treats a missing key or value as empty text.
 */
#include "platform/shell/ShellClasses.h"

#include "platform/vcl/Classes.h"
#include "platform/vcl/Registry.h"

#include <cctype>

namespace ql {
namespace {

// The default value of a key of HKEY_CLASSES_ROOT; empty when missing.
std::string ClassText(const std::string &key, bool *exists = nullptr) {
  // A missing key and a key without a default value both give empty text; exists lets a caller
  // tell them apart.
  TRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  const bool open = registry.OpenKeyReadOnly(key);
  if (exists)
    *exists = open;
  return open && registry.ValueExists("") ? registry.ReadString("") : std::string();
}

std::string ExtensionOf(const std::string &file) {
  const size_t dot = file.find_last_of('.');
  const size_t separator = file.find_last_of("\\/:");
  // The extension keeps its dot and must come after the last separator: "a.b\file" has none,
  // "notes.txt" gives ".txt".
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
    return {};
  return file.substr(dot);
}

} // namespace

bool IsShellAddress(const std::string &text) {
  const size_t colon = text.find(':');
  // Needs at least two letters before the first colon: in "C:\x" the colon is at index 1, so it
  // stays a path, while "mailto:x" is an address.
  if (colon == std::string::npos || colon < 2)
    return false;
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalpha(static_cast<unsigned char>(text[i])))
      return false;
  return true;
}

std::vector<std::string> ShellClassesOf(const std::string &file, bool isFolder) {
  if (IsShellAddress(file))
    return {file.substr(0, file.find(':'))};
  if (isFolder)
    return {"Directory", "Folder"};
  std::vector<std::string> classes;
  const std::string extension = ExtensionOf(file);
  if (!extension.empty()) {
    bool exists = false;
    const std::string named = ClassText(extension, &exists);
    // ".doc" with default value "Quenlith.Document" yields {"Quenlith.Document", "*"}; a ".xyz"
    // key with no value yields {".xyz", "*"}; no key at all yields {"*"}.
    if (!named.empty())
      classes.push_back(named);
    else if (exists)
      classes.push_back(extension);
  }
  classes.push_back("*");
  return classes;
}

std::string DefaultVerbOf(const std::string &shellClass) {
  return ClassText(shellClass + "\\shell");
}

std::vector<ShellVerb> VerbsOf(const std::string &shellClass) {
  std::vector<ShellVerb> verbs;
  TRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  if (!registry.OpenKeyReadOnly(shellClass + "\\shell"))
    return verbs;
  TStringList names;
  registry.GetKeyNames(names);
  for (int i = 0; i < names.Count(); ++i) {
    const std::string verb = names[i];
    // Verb keys without a command are skipped, so only verbs that can run are listed.
    if (VerbCommandOf(shellClass, verb).empty())
      continue;
    const std::string caption = ClassText(shellClass + "\\shell\\" + verb);
    verbs.push_back({verb, caption.empty() ? verb : caption});
  }
  return verbs;
}

std::string VerbCommandOf(const std::string &shellClass, const std::string &verb) {
  return ClassText(shellClass + "\\shell\\" + verb + "\\command");
}

} // namespace ql
