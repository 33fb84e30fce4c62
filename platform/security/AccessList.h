#pragma once
// Access lists of registry keys (and later files): entries that allow or
// deny a mask of specific rights to a trustee, checked for an identity.
#include "platform/security/AccessMask.h"
#include "platform/security/Identity.h"

#include <string>
#include <vector>

namespace ql {

// Inheritance flags of an entry (the object/container inherit bits).
#define QL_OBJECT_INHERIT 0x1u
#define QL_CONTAINER_INHERIT 0x2u
#define QL_NO_PROPAGATE_INHERIT 0x4u
#define QL_INHERIT_ONLY 0x8u

struct AccessEntry {
  std::string trustee;
  ACCESS_MASK mask = 0; // specific rights (generic rights already mapped)
  bool deny = false;
  DWORD inheritance = 0;
  bool operator==(const AccessEntry &other) const = default;
};
using AccessList = std::vector<AccessEntry>;

// Rights the list grants the identity: the allowed masks of every entry
// that names it, less any denied rights. Inherit-only entries do not count.
ACCESS_MASK GrantedAccess(const AccessList &list, const Identity &identity);
// True when every desired right is granted.
bool AccessAllowed(const AccessList &list, const Identity &identity, ACCESS_MASK desired);
// The entries a new child receives from its parent's list.
AccessList InheritedAccessList(const AccessList &parent);
// The list of machine-made objects: Administrators and SYSTEM full control,
// Everyone read.
AccessList DefaultAccessList(ACCESS_MASK fullRights, ACCESS_MASK readRights);

} // namespace ql
