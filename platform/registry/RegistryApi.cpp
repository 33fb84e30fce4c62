// The registry calls over the file-backed store.
#include "platform/base/KernelObject.h"
#include "platform/base/WinSystem.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/WinRegistry.h"
#include "platform/security/Identity.h"

#include <cstring>

namespace ql::reg {
namespace {

using Path = std::vector<std::string>;

// The handle-table entry for a key opened through RegOpenKeyExA or RegCreateKeyExA. Its path and
// rights are fixed when the handle is made, so a later change to the key's access list does not
// change what the handle may do.
struct KeyObject : KernelObject {
  Path path; // canonical, in stored case
  ACCESS_MASK granted = 0;
};

// Maps the four predefined roots onto store paths. HKEY_CLASSES_ROOT names the same keys as
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes, and HKEY_CURRENT_USER names those under HKEY_USERS for the
// current identity's user. Any other handle returns false and leaves path untouched.
bool IsPredefined(HKEY key, Path &path) {
  auto value = reinterpret_cast<ULONG_PTR>(key);
  if (value == reinterpret_cast<ULONG_PTR>(HKEY_LOCAL_MACHINE))
    path = {"HKEY_LOCAL_MACHINE"};
  else if (value == reinterpret_cast<ULONG_PTR>(HKEY_USERS))
    path = {"HKEY_USERS"};
  else if (value == reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT))
    path = {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Classes"};
  else if (value == reinterpret_cast<ULONG_PTR>(HKEY_CURRENT_USER))
    path = {"HKEY_USERS", CurrentIdentity().user};
  else
    return false;
  return true;
}

// An open key: its path and the rights it was opened with. Predefined keys
// carry the rights their access list grants at the moment of the call.
struct Opened {
  Path path;
  ACCESS_MASK granted = 0;
  bool predefined = false;
};

// Windows 95/98/Me keep no access lists on keys: every caller may do
// everything there, whatever lists a key may carry.
bool FamilyHasAccessLists() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  // A failed version query counts as a family with access lists, so rights are still checked.
  return !GetVersionExA(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS;
}

// The rights the caller has on the key.
ACCESS_MASK Allowed(Store &store, const Path &path) {
  if (!FamilyHasAccessLists())
    return KEY_ALL_ACCESS | SYNCHRONIZE | READ_CONTROL | WRITE_DAC | WRITE_OWNER | DELETE;
  // The key's effective list, evaluated for the current identity.
  return GrantedAccess(store.EffectiveAccess(path), CurrentIdentity());
}

// A predefined root gets no rights here: Access works them out at each call. Any other handle must
// be a registered KeyObject. Whether the key still exists is not checked here.
LONG Resolve(HKEY key, Opened &out) {
  if (IsPredefined(key, out.path)) {
    out.predefined = true;
    return ERROR_SUCCESS;
  }
  auto *object = LookupHandleAs<KeyObject>(reinterpret_cast<HANDLE>(key));
  if (!object)
    return ERROR_INVALID_HANDLE;
  out.path = object->path;
  out.granted = object->granted;
  return ERROR_SUCCESS;
}

Path Joined(const Path &base, LPCSTR subKey) {
  Path path = base;
  // A null subKey leaves the base path as it is.
  if (subKey)
    for (auto &part : SplitKeyPath(subKey))
      path.push_back(part);
  return path;
}

// The key of an open handle, with the rights needed for the call.
LONG Access(Store &store, const Opened &opened, ACCESS_MASK need, Key *&key) {
  // Predefined roots are checked against the key's list as it is now; opened handles use the
  // rights stored at open.
  ACCESS_MASK granted = opened.predefined ? Allowed(store, opened.path) : opened.granted;
  if ((granted & need) != need)
    return ERROR_ACCESS_DENIED;
  key = store.Find(opened.path);
  if (!key)
    return opened.predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

// Stored spelling of a path that exists.
Path StoredPath(Store &store, const Path &path) {
  Path out;
  Key *key = &store.Root();
  for (const auto &part : path) {
    key = key->Child(part);
    out.push_back(key->name);
  }
  return out;
}

HKEY NewHandle(const Path &path, ACCESS_MASK granted) {
  auto object = std::make_unique<KeyObject>();
  object->path = path;
  object->granted = granted;
  return reinterpret_cast<HKEY>(RegisterHandle(std::move(object)));
}

ACCESS_MASK Requested(REGSAM desired) {
  // The WOW64 view flags select a registry view and are not rights, so they are dropped.
  return MapKeyGenericRights(desired) & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
}

// Checks the request against the key's list; MAXIMUM_ALLOWED takes what
// the list grants.
LONG Grant(Store &store, const Path &path, REGSAM desired, ACCESS_MASK &granted) {
  ACCESS_MASK allowed = Allowed(store, path);
  // Example: desired is KEY_READ | MAXIMUM_ALLOWED. Wanted is the mapped KEY_READ, and if the list
  // allows that, the handle gets everything the list allows. Without MAXIMUM_ALLOWED it gets only
  // wanted.
  ACCESS_MASK wanted = Requested(desired) & ~MAXIMUM_ALLOWED;
  if ((allowed & wanted) != wanted)
    return ERROR_ACCESS_DENIED;
  granted = (desired & MAXIMUM_ALLOWED) ? allowed : wanted;
  return ERROR_SUCCESS;
}

// The buffer must hold the name plus its terminator, so "Run" needs a size of at least 4. On
// success *size becomes 3, the length without the terminator. On ERROR_MORE_DATA, *size is left
// unchanged.
LONG CopyName(const std::string &name, LPSTR buffer, LPDWORD size) {
  if (!size)
    return ERROR_INVALID_PARAMETER;
  if (!buffer || *size <= name.size()) {
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = DWORD(name.size());
  return ERROR_SUCCESS;
}

LONG CopyData(const Value &v, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  // The type is written even when the copy then fails for size.
  if (type)
    *type = v.type;
  if (!dataSize)
    return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD needed = DWORD(v.data.size());
  // A null buffer with a size pointer is a size query: it reports the size needed and succeeds.
  if (!data) {
    *dataSize = needed;
    return ERROR_SUCCESS;
  }
  if (*dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  if (needed)
    std::memcpy(data, v.data.data(), needed);
  *dataSize = needed;
  return ERROR_SUCCESS;
}

void DeleteTree(Key &parent, const std::string &name) {
  // A whole key is removed in one step from its parent. DeleteKey has already refused a key with
  // children unless it is deleting a tree.
  parent.RemoveChild(name);
}

} // namespace
} // namespace ql::reg

using namespace ql::reg;

// *result is cleared first, so every failure leaves it null.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  if (!result)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Opened base;
  if (LONG r = Resolve(key, base))
    return r;
  Path path = Joined(base.path, subKey);
  return ReadStore([&](Store &store) -> LONG {
    // An opened handle may outlive its key, so the base is checked again under the store's lock.
    if (!base.predefined && !store.Find(base.path))
      return ERROR_KEY_DELETED;
    if (!store.Find(path))
      return ERROR_FILE_NOT_FOUND;
    ACCESS_MASK granted = 0;
    // The new handle's rights come from the target's own list, not from the rights of the handle
    // it was opened through.
    if (LONG r = Grant(store, path, desired, granted))
      return r;
    *result = NewHandle(StoredPath(store, path), granted);
    return ERROR_SUCCESS;
  });
}

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
  // MAXIMUM_ALLOWED gives the handle everything the key's list grants.
  return RegOpenKeyExA(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                     REGSAM desired, LPSECURITY_ATTRIBUTES security, PHKEY result,
                     LPDWORD disposition) {
  if (!result)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Opened base;
  if (LONG r = Resolve(key, base))
    return r;
  // An empty or null subKey creates nothing: it opens the base key itself.
  if (!subKey || !*subKey)
    return RegOpenKeyExA(key, subKey, options, desired, result);
  // Each part's length is checked before the store is touched.
  for (const std::string &name : SplitKeyPath(subKey))
    if (name.size() > ql::reg::kMaxKeyNameLength)
      return ERROR_INVALID_PARAMETER;
  Path path = Joined(base.path, subKey);
  return WriteStore([&](Store &store, bool &changed) -> LONG {
    if (!base.predefined && !store.Find(base.path))
      return ERROR_KEY_DELETED;
    // A user's own top key exists once the user has logged on.
    std::string user = ql::CurrentIdentity().user;
    // The current user's key under HKEY_USERS is made on the first create beneath it, with the
    // access the store gives that path.
    if (path.size() >= 2 && SameKeyName(path[0], "HKEY_USERS") && SameKeyName(path[1], user) &&
        !store.Find({path[0], path[1]})) {
      Key &own = store.Find({path[0]})->AddChild(user);
      own.access = store.EffectiveAccess({path[0], path[1]});
      changed = true;
    }
    // The deepest existing key must let the caller create below it.
    size_t existing = 0;
    // Counts the leading parts that already exist. For HKEY_LOCAL_MACHINE\SOFTWARE\A\B with A
    // missing, existing is 2 and the parent is HKEY_LOCAL_MACHINE\SOFTWARE.
    for (Key *k = &store.Root(); existing < path.size(); ++existing) {
      k = k->Child(path[existing]);
      if (!k)
        break;
    }
    bool created = existing < path.size();
    if (created) {
      Path parent(path.begin(), path.begin() + long(existing));
      // Both the handle used and the deepest existing key's list must allow KEY_CREATE_SUB_KEY.
      bool handleMayCreate = base.predefined || (base.granted & KEY_CREATE_SUB_KEY);
      if (!handleMayCreate || !(Allowed(store, parent) & KEY_CREATE_SUB_KEY))
        return ERROR_ACCESS_DENIED;
      Key *k = store.Find(parent);
      for (size_t i = existing; i < path.size(); ++i) {
        // Each new key takes a list inherited from the key above it, worked out before the child
        // is added.
        ql::AccessList inherited = ql::InheritedAccessList(
            store.EffectiveAccess(Path(path.begin(), path.begin() + long(i))));
        k = &k->AddChild(path[i]);
        k->access = inherited;
      }
      changed = true;
    }
    ACCESS_MASK granted = 0;
    if (LONG r = Grant(store, path, desired, granted))
      return r;
    *result = NewHandle(StoredPath(store, path), granted);
    // The disposition is REG_CREATED_NEW_KEY only when at least one part was missing.
    if (disposition)
      *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
  return RegCreateKeyExA(key, subKey, 0, nullptr, 0, MAXIMUM_ALLOWED, nullptr, result, nullptr);
}

LONG RegCloseKey(HKEY key) {
  Path ignored;
  // Predefined roots are never registered, so closing one succeeds and does nothing.
  if (IsPredefined(key, ignored))
    return ERROR_SUCCESS;
  auto handle = reinterpret_cast<HANDLE>(key);
  if (!ql::LookupHandleAs<KeyObject>(handle))
    return ERROR_INVALID_HANDLE;
  ql::ReleaseHandle(handle);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
  Opened opened;
  return Resolve(key, opened); // every change is on disk when its call returns
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
  Opened opened;
  if (LONG r = Resolve(key, opened))
    return r;
  return ReadStore([&](Store &store) -> LONG {
    Key *k = nullptr;
    if (LONG r = Access(store, opened, KEY_QUERY_VALUE, k))
      return r;
    // A null value name stands for the key's default value, the one named "".
    Value *v = k->FindValue(valueName ? valueName : "");
    if (!v)
      return ERROR_FILE_NOT_FOUND;
    return CopyData(*v, type, data, dataSize);
  });
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE *data,
                    DWORD dataSize) {
  // Data must back a nonzero size.
  if (!data && dataSize)
    return ERROR_INVALID_PARAMETER;
  // A DWORD value needs at least 4 bytes. Longer data is cut to 4: a size of 8 keeps its first 4
  // bytes.
  if ((type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) && dataSize < 4)
    return ERROR_INVALID_PARAMETER;
  Opened opened;
  if (LONG r = Resolve(key, opened))
    return r;
  // The value is built before the store is locked; the lambda only stores it.
  Value v;
  v.name = valueName ? valueName : "";
  v.type = type;
  if (dataSize)
    v.data.assign(data, data + dataSize);
  if (type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN)
    v.data.resize(4);
  return WriteStore([&](Store &store, bool &changed) -> LONG {
    Key *k = nullptr;
    if (LONG r = Access(store, opened, KEY_SET_VALUE, k))
      return r;
    k->SetValue(v);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
  Opened opened;
  if (LONG r = Resolve(key, opened))
    return r;
  return WriteStore([&](Store &store, bool &changed) -> LONG {
    Key *k = nullptr;
    if (LONG r = Access(store, opened, KEY_SET_VALUE, k))
      return r;
    if (!k->RemoveValue(valueName ? valueName : ""))
      return ERROR_FILE_NOT_FOUND;
    changed = true;
    return ERROR_SUCCESS;
  });
}

namespace {

LONG DeleteKey(HKEY key, LPCSTR subKey, bool tree) {
  Opened opened;
  if (LONG r = Resolve(key, opened))
    return r;
  Path path = Joined(opened.path, subKey);
  if (path.size() <= 1 || (opened.predefined && path.size() == opened.path.size()))
    return ERROR_ACCESS_DENIED; // top keys stay
  return WriteStore([&](Store &store, bool &changed) -> LONG {
    if (!opened.predefined && !store.Find(opened.path))
      return ERROR_KEY_DELETED;
    Key *target = store.Find(path);
    if (!target)
      return ERROR_FILE_NOT_FOUND;
    // Deletion needs DELETE on the target's own list, whatever rights the handle holds.
    if (!(Allowed(store, path) & DELETE))
      return ERROR_ACCESS_DENIED;
    if (!tree && !target->children.empty())
      return ERROR_ACCESS_DENIED;
    // The parent exists because the target was just found below it.
    Key *parent = store.Find(Path(path.begin(), path.end() - 1));
    DeleteTree(*parent, path.back());
    changed = true;
    return ERROR_SUCCESS;
  });
}

} // namespace

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  // Only RegDeleteKeyA rejects a null subKey. RegDeleteTreeA passes it on, and Joined then targets
  // the handle's own key.
  if (!subKey)
    return ERROR_INVALID_PARAMETER;
  return DeleteKey(key, subKey, false);
}

LONG RegDeleteTreeA(HKEY key, LPCSTR subKey) {
  return DeleteKey(key, subKey, true);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPSTR keyClass, LPDWORD classSize, LPFILETIME lastWriteTime) {
  Opened opened;
  if (LONG r = Resolve(key, opened))
    return r;
  return ReadStore([&](Store &store) -> LONG {
    Key *k = nullptr;
    if (LONG r = Access(store, opened, KEY_ENUMERATE_SUB_KEYS, k))
      return r;
    // Enumeration ends with ERROR_NO_MORE_ITEMS once index passes the last child. The class comes
    // back empty and the write time zero.
    if (index >= k->children.size())
      return ERROR_NO_MORE_ITEMS;
    if (LONG r = CopyName(k->children[index]->name, name, nameSize))
      return r;
    if (keyClass && classSize && *classSize)
      keyClass[0] = '\0';
    if (classSize)
      *classSize = 0;
    if (lastWriteTime)
      *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameSize) {
  // nameSize is passed by value, so the length CopyName writes back does not reach the caller.
  return RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  Opened opened;
  if (LONG r = Resolve(key, opened))
    return r;
  return ReadStore([&](Store &store) -> LONG {
    Key *k = nullptr;
    if (LONG r = Access(store, opened, KEY_QUERY_VALUE, k))
      return r;
    if (index >= k->values.size())
      return ERROR_NO_MORE_ITEMS;
    const Value &v = k->values[index];
    if (LONG r = CopyName(v.name, valueName, valueNameSize))
      return r;
    return CopyData(v, type, data, dataSize);
  });
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD reserved,
                      LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                      LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                      LPDWORD securityDescriptorSize, LPFILETIME lastWriteTime) {
  Opened opened;
  if (LONG r = Resolve(key, opened))
    return r;
  return ReadStore([&](Store &store) -> LONG {
    Key *k = nullptr;
    if (LONG r = Access(store, opened, KEY_QUERY_VALUE, k))
      return r;
    // Name lengths are in characters without the terminator; the longest data is in bytes.
    DWORD maxKey = 0, maxName = 0, maxData = 0;
    for (const auto &c : k->children)
      maxKey = std::max(maxKey, DWORD(c->name.size()));
    for (const auto &v : k->values) {
      maxName = std::max(maxName, DWORD(v.name.size()));
      maxData = std::max(maxData, DWORD(v.data.size()));
    }
    if (keyClass && classSize && *classSize)
      keyClass[0] = '\0';
    if (classSize)
      *classSize = 0;
    if (subKeys)
      *subKeys = DWORD(k->children.size());
    if (maxSubKeyLength)
      *maxSubKeyLength = maxKey;
    if (maxClassLength)
      *maxClassLength = 0;
    if (values)
      *values = DWORD(k->values.size());
    if (maxValueNameLength)
      *maxValueNameLength = maxName;
    if (maxValueLength)
      *maxValueLength = maxData;
    if (securityDescriptorSize)
      *securityDescriptorSize = 0;
    if (lastWriteTime)
      *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
  });
}

namespace ql {

LONG GetKeyAccessList(HKEY key, LPCSTR subKey, AccessList &list) {
  Opened opened;
  if (LONG r = Resolve(key, opened))
    return r;
  Path path = Joined(opened.path, subKey);
  return ReadStore([&](Store &store) -> LONG {
    if (!store.Find(path))
      return ERROR_FILE_NOT_FOUND;
    AccessList effective = store.EffectiveAccess(path);
    // Reading the list needs READ_CONTROL on the effective list, not on the handle's rights.
    if (!AccessAllowed(effective, CurrentIdentity(), READ_CONTROL))
      return ERROR_ACCESS_DENIED;
    list = effective;
    return ERROR_SUCCESS;
  });
}

LONG SetKeyAccessList(HKEY key, LPCSTR subKey, const AccessList &list) {
  Opened opened;
  if (LONG r = Resolve(key, opened))
    return r;
  Path path = Joined(opened.path, subKey);
  return WriteStore([&](Store &store, bool &changed) -> LONG {
    Key *k = store.Find(path);
    if (!k)
      return ERROR_FILE_NOT_FOUND;
    if (!AccessAllowed(store.EffectiveAccess(path), CurrentIdentity(), WRITE_DAC))
      return ERROR_ACCESS_DENIED;
    // Generic rights in the entries are mapped to key rights before storing, so later checks
    // compare key rights.
    AccessList mapped = list;
    for (auto &e : mapped)
      e.mask = MapKeyGenericRights(e.mask);
    k->access = mapped;
    changed = true;
    return ERROR_SUCCESS;
  });
}

std::string KeyPath(HKEY key) {
  Opened opened;
  // An invalid handle gives an empty path.
  if (Resolve(key, opened))
    return {};
  return JoinKeyPath(opened.path);
}

} // namespace ql
