/*
 * Runs a reg-style command over the machine's registry: add, query, delete, export and import.
 * RunRegTool parses the arguments into Options and turns key names, value names, data and
 * separators into the registry's 8-bit text. It then sends import straight to Import, and for
 * every other operation resolves the key through ParseKey into a KeyName before dispatching. The
 * operations show keys through Shown, which rebuilds an opened key's stored path under the root's
 * long name. Overwrites and deletions ask through Confirm unless /f or /y is given; a no answer
 * exits with 1, and a syntax error from parsing exits with 2.
 */
#include "tools/qlreg/RegTool.h"

#include "platform/base/ByteView.h"
#include "platform/base/WinNls.h"
#include "platform/base/WinMessageText.h"
#include "platform/fs/WinFiles.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/WinRegistry.h"
#include "platform/security/Identity.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <istream>
#include <ostream>
#include <strings.h>
#include <unistd.h>

namespace ql {
namespace {

// Printed on out after a successful add, delete, export or import; query prints only the data.
const char *const kDone = "The operation completed successfully.";
const char *const kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.";

// True when standard input is a terminal, which echoes the typed answer itself.
bool EchoesInput() {
  return isatty(STDIN_FILENO) != 0;
}

// Case-insensitive comparison, so operations, options, key roots and type names match in any case.
bool Same(const std::string &a, const char *b) {
  return strcasecmp(a.c_str(), b) == 0;
}

struct Options {
  std::string operation, key, file;
  std::string valueName;
  // hasValue is set by /v or /ve, emptyValue by /ve to pick the unnamed default value, allValues
  // by /va, force by /f or /y, and recurse by /s outside add.
  bool hasValue = false, emptyValue = false, allValues = false, force = false, recurse = false;
  std::string type, data, separator; // empty: REG_SZ, and "\\0" between strings
  bool hasData = false;
};

// A key given on the command line: its top key handle, the rest, and how
// it is shown (the top key as the user spelled its long form).
struct KeyName {
  HKEY root = nullptr;
  std::string sub;
  std::string shownRoot;
  std::string canonicalRoot; // stored path of the top key
};

// Splits at the first backslash: "hkcu\Software\X" gives root HKEY_CURRENT_USER, sub "Software\X"
// and stored root HKEY_USERS\<user>; text without a backslash gives an empty sub. An unknown root
// leaves root as it was and returns false.
bool ParseKey(const std::string &text, KeyName &key) {
  std::string top = text.substr(0, text.find('\\'));
  // Set before the branches, which rebuild the whole struct and carry sub over from here.
  key.sub = top.size() < text.size() ? text.substr(top.size() + 1) : std::string();
  std::string user = CurrentIdentity().user;
  if (Same(top, "HKLM") || Same(top, "HKEY_LOCAL_MACHINE")) {
    key = {HKEY_LOCAL_MACHINE, key.sub, "HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE"};
  } else if (Same(top, "HKCU") || Same(top, "HKEY_CURRENT_USER")) {
    key = {HKEY_CURRENT_USER, key.sub, "HKEY_CURRENT_USER", "HKEY_USERS\\" + user};
  } else if (Same(top, "HKCR") || Same(top, "HKEY_CLASSES_ROOT")) {
    key = {HKEY_CLASSES_ROOT, key.sub, "HKEY_CLASSES_ROOT",
           "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes"};
  } else if (Same(top, "HKU") || Same(top, "HKEY_USERS")) {
    key = {HKEY_USERS, key.sub, "HKEY_USERS", "HKEY_USERS"};
  } else {
    return false;
  }
  return true;
}

// Drops as many leading parts of the stored path as the stored root has and puts the shown root in
// their place: an HKCU key stored as HKEY_USERS\<user>\Software\X has two root parts, giving
// HKEY_CURRENT_USER\Software\X.
std::string Shown(const KeyName &key, HKEY opened) {
  std::string path = KeyPath(opened);
  std::vector<std::string> canonical = reg::SplitKeyPath(key.canonicalRoot);
  std::vector<std::string> parts = reg::SplitKeyPath(path);
  std::string out = key.shownRoot;
  for (size_t i = canonical.size(); i < parts.size(); ++i)
    out += "\\" + parts[i];
  return AnsiToUtf8(out);
}

// The reg tool's rule for data typed before a closing quote: an even run of
// backslashes at the end stands for half as many.
std::string TrailingBackslashes(const std::string &data) {
  // Counts the backslashes at the end; a run of 0, 1 or any odd number is kept and an even run is
  // halved: "Z:\dir\\" becomes "Z:\dir\", four become two, and three stay three.
  size_t run = 0;
  while (run < data.size() && data[data.size() - 1 - run] == '\\')
    ++run;
  if (run < 2 || run % 2)
    return data;
  return data.substr(0, data.size() - run / 2);
}

std::string ErrorText(LONG code) {
  switch (code) {
  case ERROR_ACCESS_DENIED:
    return "ERROR: Access is denied.";
  case ERROR_FILE_NOT_FOUND:
    return kNotFound;
  case ERROR_BADDB:
    // The fault text comes from the store, and the message states that the store is not altered.
    return "ERROR: The configuration registry database is corrupt (" + reg::StoreFault() +
           "); it is left as it is.";
  default:
    return "ERROR: The registry operation failed (" + std::to_string(code) + ").";
  }
}

const char *const kCanceled = "The operation was canceled by the user.";

// Asks on out and reads the answer from in. An answer that the terminal
// does not echo (input from a file or pipe, or none at all) is shown, so the
// question ends its line.
bool Confirm(const std::string &question, std::istream &in, std::ostream &out) {
  out << question << "(Yes/No)? " << std::flush;
  std::string answer;
  std::getline(in, answer);
  // At end of input getline leaves the answer empty, so an empty line is printed and the answer
  // counts as no.
  if (!in || !EchoesInput())
    out << answer << "\n";
  // Only an answer whose first character is y or Y is a yes: "yes", "Y" and "yep" all count, and
  // an empty line does not.
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// A question answered "no" ends the command as a failure, as the reg tool's.
int Canceled(std::ostream &err) {
  err << kCanceled << "\n";
  return 1;
}

bool ParseArgs(const std::vector<std::string> &args, Options &o, std::string &error) {
  if (args.empty()) {
    error = "ERROR: Invalid syntax.\nType \"qlreg /?\" for usage.";
    return false;
  }
  // The operation is only recorded here; an unknown one is refused in RunRegTool.
  o.operation = args[0];
  size_t i = 1;
  std::string positional[2];
  size_t positionals = 0;
  for (; i < args.size(); ++i) {
    const std::string &a = args[i];
    // A 2- or 3-character argument starting with / or - is an option, so "/ve" and "-f" are
    // options while "-foo" or a longer path counts as a positional.
    bool option = a.size() >= 2 && (a[0] == '/' || a[0] == '-') && a.size() <= 3;
    // Takes the next argument as the option's value; false when none is left, which becomes a
    // syntax error.
    auto next = [&](std::string &target) {
      if (i + 1 >= args.size())
        return false;
      target = args[++i];
      return true;
    };
    if (!option) {
      // A third positional argument is refused; at most a key and a file are taken.
      if (positionals == 2) {
        error = "ERROR: Invalid syntax.\nType \"qlreg /?\" for usage.";
        return false;
      }
      positional[positionals++] = a;
      continue;
    }
    std::string name = a.substr(1);
    bool ok = true;
    if (Same(name, "v")) {
      ok = next(o.valueName);
      o.hasValue = true;
    } else if (Same(name, "ve")) {
      o.hasValue = o.emptyValue = true;
    } else if (Same(name, "va")) {
      o.allValues = true;
    } else if (Same(name, "t")) {
      ok = next(o.type);
    } else if (Same(name, "d")) {
      ok = next(o.data);
      o.hasData = true;
    } else if (Same(name, "s")) {
      // /s depends on the operation parsed before the options: it gives a separator for add and
      // recursion for the other operations.
      if (Same(o.operation, "add"))
        ok = next(o.separator);
      else
        o.recurse = true;
    } else if (Same(name, "f") || Same(name, "y")) {
      o.force = true;
    } else {
      ok = false;
    }
    if (!ok) {
      error = "ERROR: Invalid syntax.\nType \"qlreg /?\" for usage.";
      return false;
    }
  }
  // Import takes the file as its only positional and does not use the key options.
  if (Same(o.operation, "import")) {
    if (positionals != 1) {
      error = "ERROR: Invalid syntax.";
      return false;
    }
    o.file = positional[0];
    return true;
  }
  // Export needs a key and a file; add, query, delete and unknown operations need exactly one key.
  size_t wanted = Same(o.operation, "export") ? 2 : 1;
  if (positionals != wanted) {
    error = "ERROR: Invalid syntax.\nType \"qlreg /?\" for usage.";
    return false;
  }
  o.key = positional[0];
  if (wanted == 2)
    o.file = positional[1];
  return true;
}

bool EncodeData(const Options &o, DWORD &type, std::vector<BYTE> &bytes, std::string &error) {
  // The trailing-backslash rule applies before the encoding of every type.
  std::string data = TrailingBackslashes(o.data);
  // The default separator is the two characters backslash and 0, not a NUL byte.
  const std::string separator = o.separator.empty() ? std::string("\\0") : o.separator;
  const std::string typeName = o.type.empty() ? std::string("REG_SZ") : o.type;
  // Stores the text with its terminating NUL, so an absent /d gives an empty string of one byte.
  auto text = [&](const std::string &t) {
    bytes.assign(t.begin(), t.end());
    bytes.push_back(0);
  };
  if (Same(typeName, "REG_SZ") || Same(typeName, "REG_EXPAND_SZ")) {
    type = Same(typeName, "REG_SZ") ? REG_SZ : REG_EXPAND_SZ;
    text(data);
    return true;
  }
  if (Same(typeName, "REG_DWORD")) {
    type = REG_DWORD;
    char *end = nullptr;
    errno = 0;
    // Base 0 accepts decimal, 0x hexadecimal or leading-0 octal: "0x10" and "16" give 16, and
    // "010" gives 8. The minus test is needed since strtoull accepts a sign and negates.
    unsigned long long v = std::strtoull(data.c_str(), &end, 0);
    if (data.empty() || *end || errno || v > 0xFFFFFFFFull || data[0] == '-') {
      error = "ERROR: Invalid syntax. Specify valid numeric value for '/d'.";
      return false;
    }
    DWORD d = DWORD(v);
    bytes.resize(4);
    // The four bytes are copied in host byte order.
    std::memcpy(bytes.data(), &d, 4);
    return true;
  }
  if (Same(typeName, "REG_MULTI_SZ")) {
    type = REG_MULTI_SZ;
    size_t from = 0;
    // Each item gets a NUL and the list gets a final one: "a\0b" with the default separator gives
    // a,0,b,0,0, and empty data gives a single 0.
    while (!data.empty()) {
      size_t at = data.find(separator, from);
      std::string item = data.substr(from, at == std::string::npos ? std::string::npos : at - from);
      bytes.insert(bytes.end(), item.begin(), item.end());
      bytes.push_back(0);
      if (at == std::string::npos || separator.empty())
        break;
      from = at + separator.size();
    }
    bytes.push_back(0);
    return true;
  }
  if (Same(typeName, "REG_BINARY") || Same(typeName, "REG_NONE")) {
    type = Same(typeName, "REG_BINARY") ? REG_BINARY : REG_NONE;
    // Data is read as hex pairs, so the length must be even: "0aFF" gives bytes 0x0A and 0xFF, and
    // a pair that strtol does not consume fully is refused.
    if (data.size() % 2) {
      error = "ERROR: Invalid syntax. Specify valid hexadecimal value for '/d'.";
      return false;
    }
    for (size_t i = 0; i < data.size(); i += 2) {
      char *end = nullptr;
      std::string pair = data.substr(i, 2);
      long v = std::strtol(pair.c_str(), &end, 16);
      if (*end) {
        error = "ERROR: Invalid syntax. Specify valid hexadecimal value for '/d'.";
        return false;
      }
      bytes.push_back(BYTE(v));
    }
    return true;
  }
  error = "ERROR: Invalid syntax. Unknown type " + typeName + ".";
  return false;
}

std::string TypeName(DWORD type) {
  switch (type) {
  case REG_SZ:
    return "REG_SZ";
  case REG_EXPAND_SZ:
    return "REG_EXPAND_SZ";
  case REG_DWORD:
    return "REG_DWORD";
  case REG_MULTI_SZ:
    return "REG_MULTI_SZ";
  case REG_BINARY:
    return "REG_BINARY";
  case REG_NONE:
    return "REG_NONE";
  default:
    // Other types are named with their number in parentheses.
    return "REG_UNKNOWN(" + std::to_string(type) + ")";
  }
}

std::string ShowData(DWORD type, const std::vector<BYTE> &data) {
  // Text ends at the first NUL or at the end of the data, whichever comes first, so a value
  // without a terminator is still shown in full.
  if (type == REG_SZ || type == REG_EXPAND_SZ)
    return std::string(reinterpret_cast<const char *>(data.data()),
                       strnlen(reinterpret_cast<const char *>(data.data()), data.size()));
  // A DWORD shows as lowercase hex like 0x10 only when exactly four bytes are stored; any other
  // size falls through to the hex dump.
  if (type == REG_DWORD && data.size() == 4) {
    const DWORD d = ql::ByteView(data.data(), data.size()).U32(0);
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", unsigned(d));
    return text;
  }
  // Items are joined with the two characters \0, as add reads them back; reading stops at the
  // first empty item, and trailing bytes without a NUL are not shown.
  if (type == REG_MULTI_SZ) {
    std::string out, item;
    for (size_t i = 0; i < data.size(); ++i) {
      if (data[i]) {
        item += char(data[i]);
        continue;
      }
      if (item.empty())
        break;
      out += (out.empty() ? "" : "\\0") + item;
      item.clear();
    }
    return out;
  }
  // Binary, none, mis-sized DWORDs and unknown types show as uppercase hex pairs without spaces,
  // e.g. bytes 10 and 255 as 0AFF.
  std::string out;
  char hex[4];
  for (BYTE b : data) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    out += hex;
  }
  return out;
}

void ShowValue(std::ostream &out, const std::string &name, DWORD type,
               const std::vector<BYTE> &data) {
  // Each value is one line of fields separated by four spaces; the unnamed value shows as
  // (Default).
  out << "    " << (name.empty() ? "(Default)" : AnsiToUtf8(name)) << "    " << TypeName(type)
      << "    " << AnsiToUtf8(ShowData(type, data)) << "\n";
}

LONG QueryValue(HKEY key, const std::string &name, DWORD &type, std::vector<BYTE> &data) {
  // The first call only asks for the size; the second reads into a buffer of that size, which is
  // then trimmed to the size actually returned.
  DWORD size = 0;
  LONG r = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (r != ERROR_SUCCESS)
    return r;
  data.resize(size);
  r = RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size);
  data.resize(size);
  return r;
}

// Prints the key's path, then each value in enumeration order, then either the paths of its direct
// children or, with /s, each child in turn, depth first.
LONG QueryKey(const KeyName &name, HKEY key, bool recurse, std::ostream &out) {
  out << "\n" << Shown(name, key) << "\n";
  char valueName[16384];
  // Enumeration stops at the first index that does not return success, which covers the end of the
  // list.
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = sizeof valueName, type = 0, size = 0;
    if (RegEnumValueA(key, i, valueName, &nameSize, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
      break;
    std::vector<BYTE> data;
    // The query's result is not checked; the value is shown with whatever type and data it
    // returned.
    QueryValue(key, std::string(valueName, nameSize), type, data);
    ShowValue(out, std::string(valueName, nameSize), type, data);
  }
  std::vector<std::string> children;
  char childName[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof childName;
    if (RegEnumKeyExA(key, i, childName, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    children.emplace_back(childName, size);
  }
  if (!recurse) {
    if (!children.empty())
      out << "\n";
    for (const auto &child : children)
      out << Shown(name, key) << "\\" << AnsiToUtf8(child) << "\n";
    return ERROR_SUCCESS;
  }
  for (const auto &child : children) {
    HKEY sub = nullptr;
    // A child that cannot be opened for reading is skipped, and nested results are ignored, so a
    // recursive query always returns success.
    if (RegOpenKeyExA(key, child.c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS) {
      QueryKey(name, sub, true, out);
      RegCloseKey(sub);
    }
  }
  return ERROR_SUCCESS;
}

int Add(const Options &o, const KeyName &name, std::istream &in, std::ostream &out,
        std::ostream &err) {
  DWORD type = REG_SZ;
  std::vector<BYTE> bytes;
  std::string error;
  if (o.hasValue && !EncodeData(o, type, bytes, error)) {
    err << error << "\n";
    return 1;
  }
  HKEY key = nullptr;
  // Creating just a key needs only read access; a value also needs query access for the overwrite
  // check.
  REGSAM sam = o.hasValue ? KEY_QUERY_VALUE | KEY_SET_VALUE : KEY_READ;
  LONG r = RegCreateKeyExA(name.root, name.sub.c_str(), 0, nullptr, 0, sam, nullptr, &key, nullptr);
  if (r != ERROR_SUCCESS) {
    err << ErrorText(r) << "\n";
    return 1;
  }
  if (o.hasValue) {
    std::string valueName = o.emptyValue ? "" : o.valueName;
    DWORD oldType = 0;
    std::vector<BYTE> old;
    // Without /f the question is asked only when the value already exists; a new value is written
    // without asking.
    if (!o.force && QueryValue(key, valueName, oldType, old) == ERROR_SUCCESS &&
        !Confirm("Value " + (valueName.empty() ? std::string("(Default)") : valueName) +
                     " exists, overwrite",
                 in, out)) {
      RegCloseKey(key);
      return Canceled(err);
    }
    r = RegSetValueExA(key, valueName.c_str(), 0, type, bytes.data(), DWORD(bytes.size()));
  }
  RegCloseKey(key);
  // r holds the create result, or the set result when a value was written.
  if (r != ERROR_SUCCESS) {
    err << ErrorText(r) << "\n";
    return 1;
  }
  out << kDone << "\n";
  return 0;
}

int Query(const Options &o, const KeyName &name, std::ostream &out, std::ostream &err) {
  HKEY key = nullptr;
  LONG r = RegOpenKeyExA(name.root, name.sub.c_str(), 0, KEY_READ, &key);
  if (r != ERROR_SUCCESS) {
    err << ErrorText(r) << "\n";
    return 1;
  }
  // With /v or /ve only that value is shown; a missing one leaves the query's error in r.
  if (o.hasValue) {
    std::string valueName = o.emptyValue ? "" : o.valueName;
    DWORD type = 0;
    std::vector<BYTE> data;
    r = QueryValue(key, valueName, type, data);
    if (r == ERROR_SUCCESS) {
      out << "\n" << Shown(name, key) << "\n";
      ShowValue(out, valueName, type, data);
      out << "\n";
    }
  } else {
    r = QueryKey(name, key, o.recurse, out);
    out << "\n";
  }
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) {
    err << ErrorText(r) << "\n";
    return 1;
  }
  return 0;
}

int Delete(const Options &o, const KeyName &name, std::istream &in, std::ostream &out,
           std::ostream &err) {
  HKEY key = nullptr;
  LONG r = RegOpenKeyExA(name.root, name.sub.c_str(), 0, KEY_READ | KEY_SET_VALUE, &key);
  // Deleting the whole key needs the handle only for its shown path, so read access is enough when
  // write access is denied.
  if (r == ERROR_ACCESS_DENIED && !o.hasValue && !o.allValues)
    r = RegOpenKeyExA(name.root, name.sub.c_str(), 0, KEY_READ, &key);
  if (r != ERROR_SUCCESS) {
    err << ErrorText(r) << "\n";
    return 1;
  }
  // Taken while the handle is open, because the question needs it after the handle is closed.
  std::string shown = Shown(name, key);
  if (o.hasValue || o.allValues) {
    std::string valueName = o.emptyValue ? "" : o.valueName;
    std::string question =
        o.allValues ? "Delete all values under the registry key " + shown + " "
                    : "Delete the registry value " +
                          (valueName.empty() ? std::string("(Default)") : valueName) + " ";
    if (!o.force && !Confirm(question, in, out)) {
      RegCloseKey(key);
      return Canceled(err);
    }
    if (o.allValues) {
      char buffer[16384];
      // Always index 0, since each deletion shifts the rest down. The loop ends when no values are
      // left, leaving r successful, or when a deletion fails, keeping that error.
      for (;;) {
        DWORD size = sizeof buffer;
        if (RegEnumValueA(key, 0, buffer, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
          break;
        if ((r = RegDeleteValueA(key, std::string(buffer, size).c_str())) != ERROR_SUCCESS)
          break;
      }
    } else {
      r = RegDeleteValueA(key, valueName.c_str());
    }
    RegCloseKey(key);
  } else {
    // Closed before asking and deleting, so no handle to the key stays open while its tree is
    // removed.
    RegCloseKey(key);
    if (!o.force && !Confirm("Permanently delete the registry key " + shown + " ", in, out))
      return Canceled(err);
    // An empty sub names a root itself, which is refused as access denied rather than deleted.
    r = name.sub.empty() ? ERROR_ACCESS_DENIED : RegDeleteTreeA(name.root, name.sub.c_str());
  }
  if (r != ERROR_SUCCESS) {
    err << ErrorText(r) << "\n";
    return 1;
  }
  out << kDone << "\n";
  return 0;
}

bool ReadWholeFile(const std::string &file, std::string &text) {
  HANDLE h =
      CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  char buffer[65536];
  DWORD got = 0;
  // Reads in 64 KiB pieces until a read fails or returns nothing; the function returns false only
  // when the file cannot be opened.
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got)
    text.append(buffer, got);
  CloseHandle(h);
  return true;
}

int Export(const Options &o, const KeyName &name, std::istream &in, std::ostream &out,
           std::ostream &err) {
  HKEY key = nullptr;
  LONG r = RegOpenKeyExA(name.root, name.sub.c_str(), 0, KEY_READ, &key);
  if (r != ERROR_SUCCESS) {
    err << ErrorText(r) << "\n";
    return 1;
  }
  // The stored path lets the subtree be serialised straight from the store.
  std::vector<std::string> path = reg::SplitKeyPath(KeyPath(key));
  RegCloseKey(key);
  std::string text;
  reg::ReadStore([&](reg::Store &store) -> LONG {
    text = store.SerialiseSubtree(path);
    return ERROR_SUCCESS;
  });
  // An existing file is found by its attributes; /y or /f skips the question.
  if (!o.force && GetFileAttributesA(o.file.c_str()) != INVALID_FILE_ATTRIBUTES &&
      !Confirm("File " + o.file + " already exists. Overwrite ", in, out))
    return Canceled(err);
  // Written beside the file and renamed to it when complete, so that a
  // failed write leaves the old file or none, never a part.
  const std::string temp = o.file + ".qlreg-new";
  HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  const bool ok =
      h != INVALID_HANDLE_VALUE && WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
  DWORD error = ok ? 0 : GetLastError();
  if (h != INVALID_HANDLE_VALUE)
    CloseHandle(h);
  // Renamed only after a complete write; the rename replaces an existing file.
  if (ok && !MoveFileExA(temp.c_str(), o.file.c_str(), MOVEFILE_REPLACE_EXISTING))
    error = GetLastError();
  if (!ok || error) {
    // Any failure removes the temporary file; when it could not be created, error holds the
    // creation's error.
    DeleteFileA(temp.c_str());
    err << "ERROR: Unable to write the file " << o.file << ": " << ErrorWithText(error) << "\n";
    return 1;
  }
  out << kDone << "\n";
  return 0;
}

LONG ImportKey(const reg::Key &key, const std::string &path) {
  HKEY opened = nullptr;
  std::string top = path.substr(0, path.find('\\'));
  std::string sub = top.size() < path.size() ? path.substr(top.size() + 1) : std::string();
  // Only paths under HKEY_USERS go to that root; every other top-level name is written under
  // HKEY_LOCAL_MACHINE.
  HKEY root = top == "HKEY_USERS" ? HKEY_USERS : HKEY_LOCAL_MACHINE;
  LONG r = ERROR_SUCCESS;
  // A key is created only when it has values, an access list or no children; a key with only
  // children is made when its children are, and a root itself never is.
  if (!sub.empty() && (!key.values.empty() || key.access || key.children.empty())) {
    r = RegCreateKeyExA(root, sub.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr);
    if (r != ERROR_SUCCESS)
      return r;
    for (const auto &v : key.values)
      if ((r = RegSetValueExA(opened, v.name.c_str(), 0, v.type, v.data.data(),
                              DWORD(v.data.size()))) != ERROR_SUCCESS)
        break;
    RegCloseKey(opened);
    if (r == ERROR_SUCCESS && key.access)
      r = SetKeyAccessList(root, sub.c_str(), *key.access);
    if (r != ERROR_SUCCESS)
      return r;
  }
  // Children follow depth first; the first failure stops the import, leaving what was already
  // written.
  for (const auto &child : key.children)
    if ((r = ImportKey(*child, path + "\\" + child->name)) != ERROR_SUCCESS)
      return r;
  return ERROR_SUCCESS;
}

// A file to import starts with the header of the machine's store or of a
// registry script; anything else is refused rather than "imported" as nothing.
bool IsRegistryFileText(const std::string &text) {
  // A UTF-8 byte order mark and blank lines before the header are skipped; the header is the first
  // line, without trailing spaces or tabs.
  std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  start = text.find_first_not_of("\r\n", start);
  if (start == std::string::npos)
    return false;
  // With no line end after the header, npos minus start still reaches the end of the text.
  std::string first = text.substr(start, text.find_first_of("\r\n", start) - start);
  first.erase(first.find_last_not_of(" \t") + 1);
  return first == reg::kStoreHeader || first == reg::kStoreHeaderV1 ||
         first == "Windows Registry Editor Version 5.00" || first == "REGEDIT4";
}

int Import(const Options &o, std::ostream &out, std::ostream &err) {
  std::string text;
  if (!ReadWholeFile(o.file, text)) {
    err << "ERROR: Error opening the file " << o.file << ": " << ErrorWithText(GetLastError())
        << "\n";
    return 1;
  }
  if (!IsRegistryFileText(text)) {
    err << "ERROR: The specified file is not a registry file. You can import only registry "
           "files.\n";
    return 1;
  }
  reg::Store store;
  std::string fault;
  // The whole file is parsed before anything is written, so a parse fault imports nothing.
  if (!store.Parse(text, &fault)) {
    err << "ERROR: " << o.file << ": " << fault << "; nothing was imported.\n";
    return 1;
  }
  // Each top key's name starts the path that ImportKey splits into root and subkey.
  for (const auto &top : store.Root().children) {
    if (LONG r = ImportKey(*top, top->name); r != ERROR_SUCCESS) {
      err << ErrorText(r) << "\n";
      return 1;
    }
  }
  out << kDone << "\n";
  return 0;
}

void Usage(std::ostream &out) {
  out << "QLREG Operation [Parameter List]\n\n"
         "  qlreg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
         "  qlreg query KEY [/v NAME | /ve] [/s]\n"
         "  qlreg delete KEY [/v NAME | /ve | /va] [/f]\n"
         "  qlreg export KEY FILE [/y]\n"
         "  qlreg import FILE\n\n"
         "KEY: HKLM, HKCU, HKCR or HKU followed by \\subkey.\n"
         "TYPE: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY, REG_NONE.\n"
         "An even number of backslashes at the end of DATA stands for half as many,\n"
         "so \"Z:\\dir\\\\\" stores Z:\\dir\\ as the reg tool does.\n"
         "Works on the registry of the machine folder $QL_MACHINE.\n"
         "Exit status: 0 success, 1 failure or a question answered no, 2 usage error.\n";
}

} // namespace

int RunRegTool(const std::vector<std::string> &args, std::istream &in, std::ostream &out,
               std::ostream &err) {
  // Help is recognised only as the first argument.
  if (!args.empty() &&
      (args[0] == "/?" || args[0] == "-?" || args[0] == "-h" || args[0] == "--help")) {
    Usage(out);
    return 0;
  }
  Options o;
  std::string error;
  if (!ParseArgs(args, o, error)) {
    err << error << "\n";
    return 2;
  }
  // Key names, value names and data become the registry's 8-bit text; a
  // file name stays a host path.
  for (std::string *text : {&o.key, &o.valueName, &o.data, &o.separator}) {
    if (std::string problem = HostTextProblem(*text); !problem.empty()) {
      err << "ERROR: " << problem << ".\n";
      return 1;
    }
    *text = Utf8ToAnsi(*text);
  }
  // Import is dispatched before key parsing, since it has no key.
  if (Same(o.operation, "import"))
    return Import(o, out, err);
  KeyName name;
  if (!ParseKey(o.key, name)) {
    err << "ERROR: Invalid key name.\nType \"qlreg /?\" for usage.\n";
    // A bad key name exits with 1, not the usage status 2.
    return 1;
  }
  if (Same(o.operation, "add"))
    return Add(o, name, in, out, err);
  if (Same(o.operation, "query"))
    return Query(o, name, out, err);
  if (Same(o.operation, "delete"))
    return Delete(o, name, in, out, err);
  if (Same(o.operation, "export"))
    return Export(o, name, in, out, err);
  // Reached only after the key parsed: "qlreg foo HKLM" ends here with 2, while "qlreg foo bar"
  // fails earlier with 1.
  err << "ERROR: Invalid syntax.\nType \"qlreg /?\" for usage.\n";
  return 2;
}

} // namespace ql
