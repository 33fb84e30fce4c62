#pragma once
// The registry's file-backed store: one text file "registry.txt" in the
// machine folder, in a .reg-like form that is easy to write as a fixture and
// to compare. Every call reads it under a shared flock (a reader keeps the
// store it parsed while the file stays the same file); changes take
// an exclusive flock, and the file is replaced by write-then-rename, so
// processes sharing a machine folder lose no update.
#include "platform/base/WinTypes.h"
#include "platform/security/AccessList.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ql::reg {

// First line of the store file and of files exported from it. A store of
// this form ends with kStoreEnd, so that a store cut short does not read as
// a smaller one, and its key names and trustees have their bytes that could
// change a line's meaning written as %XX.
inline constexpr const char *kStoreHeader = "QUENLITH REGISTRY 2";
inline constexpr const char *kStoreEnd = "END QUENLITH REGISTRY";
// The first form: no end line, names as they are. Still read.
inline constexpr const char *kStoreHeaderV1 = "QUENLITH REGISTRY 1";
// Longest key name the registry accepts.
inline constexpr std::size_t kMaxKeyNameLength = 255;

struct Value {
  std::string name; // "" is the key's default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct Key {
  std::string name; // as created; lookups ignore case
  std::vector<Value> values;
  std::optional<AccessList> access;           // none: the nearest ancestor's list holds
  std::vector<std::unique_ptr<Key>> children; // sorted without regard to case

  Key *Child(const std::string &childName) const;
  Key &AddChild(const std::string &childName);
  bool RemoveChild(const std::string &childName);
  Value *FindValue(const std::string &valueName);
  void SetValue(Value value);
  bool RemoveValue(const std::string &valueName);
};

// The whole registry: the top keys HKEY_LOCAL_MACHINE and HKEY_USERS.
class Store {
public:
  Store();
  Key &Root() { return root_; }
  // The key at a full path ("HKEY_LOCAL_MACHINE\SOFTWARE\X"), or null.
  Key *Find(const std::vector<std::string> &path);
  // The access list in force for the key at path (its own, else inherited
  // from the nearest ancestor that has one, else the machine's default).
  AccessList EffectiveAccess(const std::vector<std::string> &path);
  std::string Serialise() const;
  // The key at path and everything below it, in the same form.
  std::string SerialiseSubtree(const std::vector<std::string> &path);
  // Adds the keys and values of the text (a store, an export or a registry
  // script; hand-written fixtures need no header). False, with the line and
  // its fault in error, when a line is none of the forms or a store of the
  // current form ends before its end line; the store is then left as it was
  // before the call only in part, and must not be used.
  bool Parse(const std::string &text, std::string *error = nullptr);

private:
  Key root_;
};

// Runs f on the loaded store under a shared lock; f only reads it (the store
// may be the one this process read before, when the file is unchanged). A
// store file that does not parse is never used nor written over: both calls
// then give ERROR_BADDB.
LONG ReadStore(const std::function<LONG(Store &)> &f);
// Runs f under an exclusive lock; saves when f returns ERROR_SUCCESS and
// set changed.
LONG WriteStore(const std::function<LONG(Store &, bool &changed)> &f);

// Why the machine's store file does not load: its host path, the line and
// the fault; empty when it loads.
std::string StoreFault();
// For tools to check before they start: what MachineFolderProblem(create)
// says, else why the registry store does not load ("registry store <path>:
// line N: <fault>; it is left as it is"); empty when both are sound.
std::string MachineProblem(bool create);

// Splits "A\B\\C" into its non-empty components.
std::vector<std::string> SplitKeyPath(const std::string &path);
std::string JoinKeyPath(const std::vector<std::string> &parts);
bool SameKeyName(const std::string &a, const std::string &b);
// Full path with its top key spelled canonically: HKLM, HKCR (= HKLM\SOFTWARE\Classes),
// HKCU (= HKEY_USERS\<user>), HKU and the long names; empty for an unknown top key.
std::vector<std::string> CanonicalKeyPath(std::vector<std::string> parts);

} // namespace ql::reg
