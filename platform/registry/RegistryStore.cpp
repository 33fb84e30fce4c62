/*
 * Keeps the registry as an in-memory tree of Key objects and moves it to and from one text file in
 * the machine folder. Writing goes from Serialise through WriteKey to FormatData, Quote and
 * Escape. Reading goes from Parse through NextLine, ReadQuoted, ParseData, ParseAccess and
 * Unescape, each the reverse of a writer. ReadStore and WriteStore wrap Load and Save in a lock on
 * a separate lock file; ReadStore also keeps one parsed copy per process, matched to the file by
 * its stat, and WriteStore clears that copy before it saves. Names compare without regard to case,
 * and AddChild keeps children in that order for Child's binary search.
 */
#include "platform/registry/RegistryStore.h"

#include "platform/base/ByteView.h"
#include "platform/base/FileLock.h"
#include "platform/base/Machine.h"
#include "platform/base/WinError.h"
#include "platform/registry/WinRegistry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql::reg {
namespace {

constexpr const char *kHeader = kStoreHeader;

// Orders names by their upper-cased bytes, so "abc" against "ABD" gives 'C' - 'D' = -1, and a name
// sorts before any longer name it begins.
int CompareNames(const std::string &a, const std::string &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = std::toupper(static_cast<unsigned char>(a[i]));
    int y = std::toupper(static_cast<unsigned char>(b[i]));
    if (x != y)
      return x - y;
  }
  // Reached only when one name is a prefix of the other, and gives -1, 0 or 1 by length: "ab"
  // against "abc" gives -1.
  return int(a.size() > b.size()) - int(a.size() < b.size());
}

// ---- writing ----------------------------------------------------------------
// Key names and trustees go into their lines as they are, but for the bytes
// that could end the line, start or end a name, or read as an escape.
bool NeedsEscape(unsigned char c) {
  // '%' is caught because it starts an escape, and the backslash because it separates the parts of
  // a key path.
  return c < 0x20 || c == 0x7F || c == '%' || c == '\\';
}

// Each such byte becomes %XX in upper-case hex. With blankEnds, a space in the first or last place
// is escaped too, because ParseAccess drops blanks around the trustee: " a b " becomes "%20a
// b%20", and " " alone becomes "%20".
std::string Escape(const std::string &text, bool blankEnds) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool end = i == 0 || i + 1 == text.size();
    if (NeedsEscape(c) || (blankEnds && end && c == ' ')) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Puts a backslash before each backslash and double quote, and writes other control bytes as \xNN,
// all of which ReadQuoted undoes: a"b becomes "a\"b".
std::string Quote(const std::string &text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// True only for bytes ending in one zero with no zero before it. "ab\0" qualifies, while "a\0b\0"
// and empty data do not, and FormatData writes those as hex so their exact bytes survive.
bool SingleString(const std::vector<BYTE> &data) {
  return !data.empty() && data.back() == 0 &&
         std::find(data.begin(), data.end() - 1, BYTE(0)) == data.end() - 1;
}

// Needs a double zero at the end: "a\0b\0\0" gives {"a","b"}. "\0\0" fails because its first item
// is empty, so it goes out as hex. Items are appended to whatever the vector already holds.
bool SplitMulti(const std::vector<BYTE> &data, std::vector<std::string> &items) {
  if (data.size() < 2 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0)
    return data.size() == 1 && data[0] == 0; // "\0" is the empty list
  std::string item;
  for (size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] != 0) {
      item += char(data[i]);
      continue;
    }
    if (item.empty())
      return false; // an empty string inside would end the list
    items.push_back(item);
    item.clear();
  }
  return true;
}

// Lower-case byte pairs joined by commas: {0x01, 0xAB} gives "01,ab", and no bytes give "".
std::string Hex(const std::vector<BYTE> &data) {
  std::string out;
  char hex[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02x", data[i]);
    if (i)
      out += ',';
    out += hex;
  }
  return out;
}

// Picks the most readable form the bytes allow, else "hex(<type>):" with the numeric type, so the
// type and every byte read back unchanged. For example, a REG_DWORD of 3 bytes is written as
// "hex(4):..", and a REG_BINARY as "hex:..".
std::string FormatData(const Value &v) {
  std::vector<std::string> items;
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && SingleString(v.data)) {
    std::string text(v.data.begin(), v.data.end() - 1);
    return (v.type == REG_EXPAND_SZ ? "expand:" : "") + Quote(text);
  }
  if (v.type == REG_DWORD && v.data.size() == 4) {
    const DWORD d = ByteView(v.data.data(), v.data.size()).U32(0);
    char text[16];
    // 255 is written as "dword:000000ff".
    std::snprintf(text, sizeof text, "dword:%08x", unsigned(d));
    return text;
  }
  // An empty list, held as a single zero, is written as bare "multi:", which ParseData reads back
  // as that single zero.
  if (v.type == REG_MULTI_SZ && SplitMulti(v.data, items)) {
    std::string out = "multi:";
    for (size_t i = 0; i < items.size(); ++i)
      out += (i ? "," : "") + Quote(items[i]);
    return out;
  }
  if (v.type == REG_BINARY)
    return "hex:" + Hex(v.data);
  return "hex(" + std::to_string(v.type) + "):" + Hex(v.data);
}

// Writes a blank line and the bracketed path, then the key's own access entries, values in stored
// order, and children in sorted order. path must already be escaped; each child adds its escaped
// name.
void WriteKey(const Key &key, const std::string &path, std::string &out) {
  out += "\n[" + path + "]\n";
  if (key.access) {
    char line[64];
    for (const auto &e : *key.access) {
      // Deny with inheritance 3 and mask 0x20019 gives "!access=deny 3 00020019 " before the
      // escaped trustee.
      std::snprintf(line, sizeof line, "!access=%s %x %08x ", e.deny ? "deny" : "allow",
                    unsigned(e.inheritance), unsigned(e.mask));
      out += line + Escape(e.trustee, true) + "\n";
    }
  }
  for (const auto &v : key.values)
    out += (v.name.empty() ? std::string("@") : Quote(v.name)) + "=" + FormatData(v) + "\n";
  for (const auto &child : key.children)
    WriteKey(*child, path + "\\" + Escape(child->name, false), out);
}

// ---- reading ------------------------------------------------------------------
int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// -1 when either character is not a hex digit: ('4','1') gives 0x41, and ('g','1') gives -1.
int HexByte(char high, char low) {
  const int h = HexDigit(high), l = HexDigit(low);
  return h < 0 || l < 0 ? -1 : h * 16 + l;
}

// The reverse of Escape; false for a byte Escape would have escaped, or an
// escape that is none.
bool Unescape(const std::string &text, std::string &out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A raw control byte or backslash cannot come from Escape, so the line is rejected.
    if (c != '%' && NeedsEscape(c))
      return false;
    if (c != '%') {
      out += text[i];
      continue;
    }
    // Needs two characters after the '%'; "%4" at the end of the text gives -1. Lower-case digits
    // are accepted: "a%5cb" gives "a\b".
    const int byte = i + 2 < text.size() ? HexByte(text[i + 1], text[i + 2]) : -1;
    if (byte < 0)
      return false;
    out += char(byte);
    i += 2;
  }
  return true;
}

bool ReadQuoted(const std::string &line, size_t &i, std::string &out) {
  if (i >= line.size() || line[i] != '"')
    return false;
  ++i;
  out.clear();
  while (i < line.size() && line[i] != '"') {
    if (line[i] == '\\' && i + 1 < line.size()) {
      char next = line[i + 1];
      if (next == 'x') {
        int byte = i + 3 < line.size() ? HexByte(line[i + 2], line[i + 3]) : -1;
        if (byte < 0)
          return false;
        out += char(byte);
        i += 4;
        continue;
      }
      out += next;
      i += 2;
      continue;
    }
    out += line[i++];
  }
  // A closing quote was never found, which includes a backslash as the last character.
  if (i >= line.size())
    return false;
  ++i;
  return true;
}

// Appends to data. Blanks inside each comma-separated piece are removed and empty pieces are
// skipped, so "" and a trailing comma add nothing. A piece that is not wholly hex, or is above 255
// (such as "100"), fails the whole list.
bool ReadHex(const std::string &text, std::vector<BYTE> &data) {
  std::stringstream in(text);
  for (std::string byte; std::getline(in, byte, ',');) {
    byte.erase(std::remove_if(byte.begin(), byte.end(), ::isspace), byte.end());
    if (byte.empty())
      continue;
    char *end = nullptr;
    long v = std::strtol(byte.c_str(), &end, 16);
    if (*end || v < 0 || v > 255)
      return false;
    data.push_back(BYTE(v));
  }
  return true;
}

// The reverse of FormatData, with the type chosen by the text's prefix. Both string forms store
// their text plus one trailing zero.
bool ParseData(const std::string &text, Value &v) {
  size_t i = 0;
  std::string s;
  auto stringData = [](const std::string &t) {
    std::vector<BYTE> d(t.begin(), t.end());
    d.push_back(0);
    return d;
  };
  if (!text.empty() && text[0] == '"') {
    v.type = REG_SZ;
    if (!ReadQuoted(text, i, s))
      return false;
    v.data = stringData(s);
    return true;
  }
  if (text.rfind("expand:", 0) == 0) {
    i = 7;
    v.type = REG_EXPAND_SZ;
    if (!ReadQuoted(text, i, s))
      return false;
    v.data = stringData(s);
    return true;
  }
  if (text.rfind("dword:", 0) == 0) {
    char *end = nullptr;
    unsigned long d = std::strtoul(text.c_str() + 6, &end, 16);
    // No digits, or a value above 32 bits where unsigned long is wider, is rejected.
    if (end == text.c_str() + 6 || d > 0xFFFFFFFFul)
      return false;
    DWORD value = DWORD(d);
    v.type = REG_DWORD;
    v.data.resize(4);
    // Stores the four bytes in host order.
    std::memcpy(v.data.data(), &value, 4);
    return true;
  }
  if (text.rfind("multi:", 0) == 0) {
    v.type = REG_MULTI_SZ;
    i = 6;
    // Each quoted item is followed by a zero and the comma between items is optional; the final
    // zero then ends the list, so "multi:\"a\",\"b\"" gives a\0b\0\0.
    while (i < text.size()) {
      if (!ReadQuoted(text, i, s))
        return false;
      v.data.insert(v.data.end(), s.begin(), s.end());
      v.data.push_back(0);
      if (i < text.size() && text[i] == ',')
        ++i;
    }
    v.data.push_back(0);
    return true;
  }
  if (text.rfind("hex:", 0) == 0) {
    v.type = REG_BINARY;
    return ReadHex(text.substr(4), v.data);
  }
  if (text.rfind("hex(", 0) == 0) {
    size_t close = text.find("):");
    if (close == std::string::npos)
      return false;
    // Base 0 lets the type be written as "7" or "0x7".
    v.type = DWORD(std::strtoul(text.substr(4, close - 4).c_str(), nullptr, 0));
    return ReadHex(text.substr(close + 2), v.data);
  }
  return false;
}

// Reads the mode word, then the inheritance and mask in hex, then the rest of the line, less its
// leading blanks, as the trustee. escaped is set for stores of the current form: "deny 3 00020019
// %20x" then gives the trustee " x".
bool ParseAccess(const std::string &text, bool escaped, AccessEntry &e) {
  std::istringstream in(text);
  std::string mode;
  unsigned inherit = 0, mask = 0;
  if (!(in >> mode >> std::hex >> inherit >> mask))
    return false;
  std::getline(in >> std::ws, e.trustee);
  // Trailing blanks and carriage returns are not part of a name, and would
  // not survive the next write and read.
  while (!e.trustee.empty() && std::isspace(static_cast<unsigned char>(e.trustee.back())))
    e.trustee.pop_back();
  if (escaped) {
    std::string plain;
    if (!Unescape(e.trustee, plain))
      return false;
    e.trustee = plain;
  }
  // Rejected after decoding, so a trustee that was only blanks or escapes decoding to nothing
  // fails.
  if (e.trustee.empty() || (mode != "allow" && mode != "deny"))
    return false;
  e.deny = mode == "deny";
  e.inheritance = inherit;
  e.mask = mask;
  return true;
}

// ---- locking ----------------------------------------------------------------------
class StoreLock : public FileLock {
public:
  // The lock is on a separate file, so it stays on one file while registry.txt itself is replaced
  // by rename.
  explicit StoreLock(int operation) : FileLock(MachineFile("registry.lock"), operation) {}
};

// Empty when the file opens or is not there; else the host's reason.
std::string OpenProblem(const std::string &path) {
  // The file is opened only to learn errno, and is closed at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  return errno == ENOENT ? std::string() : std::strerror(errno);
}

// When the file exists, the result is Parse's. Otherwise a missing file gives an empty store and
// true, and one that cannot be opened gives false with the host's reason.
bool Load(Store &store, std::string *error = nullptr) {
  bool exists = false;
  std::string text = ReadMachineText("registry.txt", &exists);
  if (exists)
    return store.Parse(text, error);
  // A store file this user may not read is no empty registry.
  const std::string problem = OpenProblem(MachineFile("registry.txt"));
  if (error)
    *error = problem;
  return problem.empty();
}

bool Save(const Store &store) {
  std::string final = MachineFile("registry.txt");
  // The process id in the name keeps temporary files of different processes apart. The rename in
  // the same folder replaces the old file in one step, so a reader sees the old file or the new
  // one, never a part.
  std::string temp = final + ".tmp" + std::to_string(::getpid());
  FILE *f = std::fopen(temp.c_str(), "wb");
  if (!f)
    return false;
  std::string text = store.Serialise();
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The flush and close are written before "&& ok" so they still run after a failed write, and the
  // file is always closed.
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  // On any failure the temporary file is removed and the old store stays as it was.
  if (!ok || std::rename(temp.c_str(), final.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

} // namespace

bool SameKeyName(const std::string &a, const std::string &b) {
  return CompareNames(a, b) == 0;
}

// Binary search, which holds only while children stay in CompareNames order; null when absent.
Key *Key::Child(const std::string &childName) const {
  auto it = std::lower_bound(children.begin(), children.end(), childName,
                             [](const std::unique_ptr<Key> &k, const std::string &n) {
                               return CompareNames(k->name, n) < 0;
                             });
  return it != children.end() && SameKeyName((*it)->name, childName) ? it->get() : nullptr;
}

// An existing child is returned with the case it was first created with, so adding "software"
// after "SOFTWARE" reaches the same key.
Key &Key::AddChild(const std::string &childName) {
  if (Key *existing = Child(childName))
    return *existing;
  auto it = std::lower_bound(children.begin(), children.end(), childName,
                             [](const std::unique_ptr<Key> &k, const std::string &n) {
                               return CompareNames(k->name, n) < 0;
                             });
  auto key = std::make_unique<Key>();
  key->name = childName;
  // Inserting at the lower bound keeps the children sorted.
  return **children.insert(it, std::move(key));
}

// Erasing the unique_ptr destroys the whole subtree under the child.
bool Key::RemoveChild(const std::string &childName) {
  for (auto it = children.begin(); it != children.end(); ++it)
    if (SameKeyName((*it)->name, childName)) {
      children.erase(it);
      return true;
    }
  return false;
}

// Linear and case-blind; the pointer holds only until values next changes size.
Value *Key::FindValue(const std::string &valueName) {
  for (auto &v : values)
    if (SameKeyName(v.name, valueName))
      return &v;
  return nullptr;
}

// An existing value keeps its name's case and place; a new one goes at the end, so values are
// written in the order they were first set.
void Key::SetValue(Value value) {
  if (Value *existing = FindValue(value.name)) {
    existing->type = value.type;
    existing->data = std::move(value.data);
    return;
  }
  values.push_back(std::move(value));
}

bool Key::RemoveValue(const std::string &valueName) {
  for (auto it = values.begin(); it != values.end(); ++it)
    if (SameKeyName(it->name, valueName)) {
      values.erase(it);
      return true;
    }
  return false;
}

// The two top keys exist even in an empty store, so Find on them always succeeds.
Store::Store() {
  root_.AddChild("HKEY_LOCAL_MACHINE");
  root_.AddChild("HKEY_USERS");
}

// Expects canonical parts; an empty path gives the root.
Key *Store::Find(const std::vector<std::string> &path) {
  Key *key = &root_;
  for (const auto &part : path) {
    key = key->Child(part);
    if (!key)
      return nullptr;
  }
  return key;
}

// The deepest key along the path that has its own list wins. The walk stops at the first missing
// part and uses what it found above it.
AccessList Store::EffectiveAccess(const std::vector<std::string> &path) {
  Key *key = &root_;
  const AccessList *found = nullptr;
  for (size_t i = 0; i < path.size() && key; ++i) {
    key = key->Child(path[i]);
    if (key && key->access)
      found = &*key->access;
  }
  if (found)
    return *found;
  if (path.size() >= 2 && SameKeyName(path[0], "HKEY_USERS")) {
    AccessList list = DefaultAccessList(KEY_ALL_ACCESS, KEY_READ);
    // Under HKEY_USERS\<name>, the last entry of the default list is replaced by an allow entry
    // with full access for path[1], passed down to subkeys and values.
    list.back() = {path[1], KEY_ALL_ACCESS, false, QL_OBJECT_INHERIT | QL_CONTAINER_INHERIT};
    return list;
  }
  return DefaultAccessList(KEY_ALL_ACCESS, KEY_READ);
}

std::string Store::Serialise() const {
  std::string out = std::string(kHeader) + "\n";
  for (const auto &top : root_.children)
    WriteKey(*top, top->name, out);
  return out + "\n" + kStoreEnd + "\n";
}

// An empty path or a missing key gives just the header and end line.
std::string Store::SerialiseSubtree(const std::vector<std::string> &path) {
  std::string out = std::string(kHeader) + "\n";
  Key *key = Find(path);
  if (!key || path.empty())
    return out + "\n" + kStoreEnd + "\n";
  std::vector<std::string> stored;
  // Walks again to write each part with its stored case rather than the caller's.
  Key *k = &root_;
  for (const auto &part : path) {
    k = k->Child(part);
    stored.push_back(Escape(k->name, false));
  }
  WriteKey(*key, JoinKeyPath(stored), out);
  return out + "\n" + kStoreEnd + "\n";
}

namespace {

// Only the first significant line is checked against these.
bool IsHeader(const std::string &line) {
  return line == kStoreHeader || line == kStoreHeaderV1 ||
         line == "Windows Registry Editor Version 5.00" || line == "REGEDIT4";
}

// Next line of the text without its line end; a registry script's line that
// ends in a backslash goes on in the next one.
bool NextLine(std::istringstream &lines, std::string &line) {
  // Joins lines only when one ends in ",\", as split hex lists do in registry scripts; the next
  // line's leading blanks are dropped, so "hex:01,\" then "  02" give "hex:01,02".
  if (!std::getline(lines, line))
    return false;
  auto trim = [](std::string &l) {
    if (!l.empty() && l.back() == '\r')
      l.pop_back();
  };
  trim(line);
  for (std::string more; line.size() >= 2 && line.back() == '\\' && line[line.size() - 2] == ',' &&
                         std::getline(lines, more);) {
    trim(more);
    line.pop_back();
    // When the next line is all blanks, npos is capped at its size and nothing is added.
    line += more.substr(std::min(more.find_first_not_of(" \t"), more.size()));
  }
  return true;
}

} // namespace

// current is the key that later lines fill, and current2 marks text of the current form, which has
// escaped names and an end line. number counts lines as NextLine returns them, so joined
// continuation lines count once.
bool Store::Parse(const std::string &text, std::string *error) {
  Key *current = nullptr;
  bool first = true, current2 = false, ended = false;
  std::size_t number = 0;
  std::istringstream lines(text);
  auto fail = [&](const char *why) {
    if (error)
      *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  // Skips a UTF-8 byte order mark, which editors may put at the start of a registry script.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    lines.ignore(3);
  for (std::string line; NextLine(lines, line);) {
    ++number;
    if (line.empty() || line[0] == ';')
      continue;
    if (ended)
      return fail("text after the end of the store");
    const bool header = first && IsHeader(line);
    first = false;
    if (header) {
      // The old and the registry-script headers leave current2 false, so names are taken raw and
      // no end line is needed.
      current2 = line == kStoreHeader;
      continue;
    }
    if (current2 && line == kStoreEnd) {
      ended = true;
      continue;
    }
    if (line[0] == '[' && line.size() >= 2 && line.back() == ']') {
      std::vector<std::string> parts = SplitKeyPath(line.substr(1, line.size() - 2));
      for (std::string &part : parts) {
        std::string plain = part;
        // The length limit applies to the name after decoding.
        if (current2 && !Unescape(part, plain))
          return fail("a key name with a bad escape");
        if (plain.empty() || plain.size() > kMaxKeyNameLength)
          return fail("a key name that is empty or too long");
        part = plain;
      }
      // "HKCU\X" becomes HKEY_USERS\<current user>\X; any other top key ends the parse.
      parts = CanonicalKeyPath(parts);
      if (parts.empty())
        return fail("a key outside the registry's top keys");
      Key *key = &root_;
      for (const auto &part : parts)
        key = &key->AddChild(part);
      current = key;
      continue;
    }
    if (!current)
      return fail("a line before the first key");
    if (line.rfind("!access=", 0) == 0) {
      AccessEntry entry;
      if (!ParseAccess(line.substr(8), current2, entry))
        return fail("an access entry that does not read");
      // A key's first access line gives it its own list in place of the inherited one; later lines
      // add to that list.
      if (!current->access)
        current->access.emplace();
      current->access->push_back(entry);
      continue;
    }
    Value v;
    size_t i = 0;
    if (line[0] == '@')
      i = 1;
    else if (!ReadQuoted(line, i, v.name))
      return fail("neither a key, a value nor an access entry");
    if (i >= line.size() || line[i] != '=' || !ParseData(line.substr(i + 1), v))
      return fail("a value that does not read");
    // A value named again later replaces the earlier one.
    current->SetValue(std::move(v));
  }
  if (current2 && !ended)
    return fail("the store ends before its end line");
  return true;
}

std::vector<std::string> SplitKeyPath(const std::string &path) {
  std::vector<std::string> parts;
  std::string part;
  // The added backslash ends the last part; empty parts are dropped, so "A\\B\" gives {A, B}.
  for (char c : path + "\\") {
    if (c != '\\') {
      part += c;
      continue;
    }
    if (!part.empty())
      parts.push_back(part);
    part.clear();
  }
  return parts;
}

// Does no escaping; the reverse of SplitKeyPath only for non-empty parts without backslashes.
std::string JoinKeyPath(const std::vector<std::string> &parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i)
    out += (i ? "\\" : "") + parts[i];
  return out;
}

// Only the top key is replaced; the parts after it are kept as they are.
std::vector<std::string> CanonicalKeyPath(std::vector<std::string> parts) {
  if (parts.empty())
    return parts;
  const std::string &top = parts[0];
  std::vector<std::string> head;
  if (SameKeyName(top, "HKEY_LOCAL_MACHINE") || SameKeyName(top, "HKLM"))
    head = {"HKEY_LOCAL_MACHINE"};
  else if (SameKeyName(top, "HKEY_USERS") || SameKeyName(top, "HKU"))
    head = {"HKEY_USERS"};
  else if (SameKeyName(top, "HKEY_CLASSES_ROOT") || SameKeyName(top, "HKCR"))
    head = {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Classes"};
  else if (SameKeyName(top, "HKEY_CURRENT_USER") || SameKeyName(top, "HKCU"))
    head = {"HKEY_USERS", CurrentIdentity().user};
  else
    return {};
  head.insert(head.end(), parts.begin() + 1, parts.end());
  return head;
}

// Loads afresh under a shared lock, bypassing the cache, to get Parse's message.
std::string StoreFault() {
  StoreLock lock(LOCK_SH);
  Store store;
  std::string error;
  if (Load(store, &error))
    return {};
  return MachineFile("registry.txt") + ": " + error;
}

std::string MachineProblem(bool create) {
  if (std::string problem = MachineFolderProblem(create); !problem.empty())
    return problem;
  std::string fault = StoreFault();
  // An empty fault means the store loads, and is returned as it is.
  return fault.empty() ? fault : "registry store " + fault + "; it is left as it is";
}

namespace {

// The store as this process last read it, with what identifies the file it
// came from. A store file is only ever replaced whole (written, then
// renamed), and not while a reader holds the lock, so a file of the same
// device, inode, size and times holds the same text: most reads need a
// stat instead of a parse.
struct CachedStore {
  std::string path;
  // Identifies the file the store was parsed from.
  struct stat file {};
  Store store;
  // False until a load succeeds, and again while one is under way.
  bool valid = false;

  bool Holds(const std::string &p, const struct stat &st) const {
    return valid && p == path && st.st_dev == file.st_dev && st.st_ino == file.st_ino &&
           st.st_size == file.st_size && st.st_mtim.tv_sec == file.st_mtim.tv_sec &&
           st.st_mtim.tv_nsec == file.st_mtim.tv_nsec && st.st_ctim.tv_sec == file.st_ctim.tv_sec &&
           st.st_ctim.tv_nsec == file.st_ctim.tv_nsec;
  }
};

// Recursive because f runs while this is held, so f on the same thread may call ReadStore or
// WriteStore again.
std::recursive_mutex &CacheLock() {
  static std::recursive_mutex lock;
  return lock;
}

CachedStore &Cache() {
  static CachedStore *cache = new CachedStore; // threads may read at exit
  return *cache;
}

void ForgetCachedStore() {
  std::lock_guard guard(CacheLock());
  Cache().valid = false;
}

} // namespace

// First tries the cache with only a stat. Otherwise it takes the shared file lock, stats again,
// and reloads the cache when the file differs. f runs while the cache lock is held, so calls from
// different threads take turns.
LONG ReadStore(const std::function<LONG(Store &)> &f) {
  const std::string path = MachineFile("registry.txt");
  struct stat st {};
  {
    // A file that is the one read last holds the same text: no lock needed,
    // as the file is only ever replaced whole.
    std::lock_guard guard(CacheLock());
    if (::stat(path.c_str(), &st) == 0 && Cache().Holds(path, st))
      return f(Cache().store);
  }
  StoreLock lock(LOCK_SH);
  if (!lock.ok())
    return ERROR_CANTREAD;
  // Without a file, a new store is loaded and handed to f, and is never cached.
  if (::stat(path.c_str(), &st) != 0) {
    Store store; // no store file yet: the empty registry
    if (!Load(store))
      return ERROR_BADDB;
    return f(store);
  }
  std::lock_guard guard(CacheLock());
  CachedStore &cache = Cache();
  if (!cache.Holds(path, st)) {
    // Cleared first, so a failed parse leaves nothing marked valid.
    cache.valid = false;
    // A new store, because Parse adds to whatever keys the store already holds.
    cache.store = Store();
    if (!Load(cache.store))
      return ERROR_BADDB;
    cache.path = path;
    cache.file = st;
    cache.valid = true;
  }
  return f(cache.store);
}

// Always loads the file afresh under an exclusive lock, never from the cache, so f sees the latest
// text. When f fails or sets no change, its edits are dropped.
LONG WriteStore(const std::function<LONG(Store &, bool &changed)> &f) {
  StoreLock lock(LOCK_EX);
  if (!lock.ok())
    return ERROR_CANTWRITE;
  Store store;
  if (!Load(store))
    return ERROR_BADDB;
  bool changed = false;
  LONG result = f(store, changed);
  if (result == ERROR_SUCCESS && changed) {
    // Cleared before the save, so the next ReadStore in this process reads the file rather than
    // this cache.
    ForgetCachedStore();
    if (!Save(store))
      return ERROR_CANTWRITE;
  }
  return result;
}

} // namespace ql::reg
