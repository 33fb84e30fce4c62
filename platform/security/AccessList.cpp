/*
 * Evaluates access lists for an identity and derives new ones. GrantedAccess folds the matching
 * entries into allowed and denied masks, and AccessAllowed compares a desired mask with the
 * result. InheritedAccessList builds a child's list from its parent's, and DefaultAccessList
 * builds the default list.
 */
#include "platform/security/AccessList.h"

namespace ql {

ACCESS_MASK GrantedAccess(const AccessList &list, const Identity &identity) {
  ACCESS_MASK allowed = 0, denied = 0;
  for (const auto &entry : list) {
    if ((entry.inheritance & QL_INHERIT_ONLY) || !identity.Matches(entry.trustee))
      continue;
    (entry.deny ? denied : allowed) |= entry.mask;
  }
  // Denial wins whatever the entry order: allowed 0x7 and denied 0x2 give 0x5.
  return allowed & ~denied;
}

bool AccessAllowed(const AccessList &list, const Identity &identity, ACCESS_MASK desired) {
  return (GrantedAccess(list, identity) & desired) == desired;
}

AccessList InheritedAccessList(const AccessList &parent) {
  AccessList child;
  for (const auto &entry : parent) {
    if (!(entry.inheritance & QL_CONTAINER_INHERIT))
      continue;
    AccessEntry copy = entry;
    // Inherit-only is cleared so the entry applies to the child itself; a no-propagate entry
    // reaches the child with no flags, so it goes no further.
    copy.inheritance &= ~QL_INHERIT_ONLY;
    if (entry.inheritance & QL_NO_PROPAGATE_INHERIT)
      copy.inheritance = 0;
    child.push_back(copy);
  }
  return child;
}

AccessList DefaultAccessList(ACCESS_MASK fullRights, ACCESS_MASK readRights) {
  const DWORD inherit = QL_OBJECT_INHERIT | QL_CONTAINER_INHERIT;
  return {{"Administrators", fullRights, false, inherit},
          {"SYSTEM", fullRights, false, inherit},
          {"Everyone", readRights, false, inherit}};
}

} // namespace ql
