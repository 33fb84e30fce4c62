// Access entries by trustee name and the ACL blocks that carry them.
#include "platform/base/ByteView.h"
#include "platform/base/WinError.h"
#include "platform/base/WinMemory.h"
#include "platform/security/named/AclApi.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr BYTE kAllowedType = 0;
constexpr BYTE kDeniedType = 1;
constexpr size_t kHeaderSize = sizeof(ACL);
// Each packed entry holds a type byte, an inheritance byte, a 16-bit size and a 32-bit mask, then
// the NUL-terminated trustee name.
constexpr size_t kEntryFixed = 8; // type, flags, size, mask

size_t EntrySize(const ql::AccessEntry &entry) {
  // The size includes the NUL and is rounded up to a multiple of 4: "Everyone" gives 8+8+1=17,
  // stored as 20 bytes.
  return (kEntryFixed + entry.trustee.size() + 1 + 3) & ~size_t(3);
}

bool SameTrustee(const std::string &a, const std::string &b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

void RemoveTrustee(ql::AccessList &list, const std::string &trustee) {
  std::erase_if(list, [&](const ql::AccessEntry &e) { return SameTrustee(e.trustee, trustee); });
}

DWORD Apply(ql::AccessList &list, const EXPLICIT_ACCESS_A &access) {
  // Only name-form trustees are accepted; any other form or an empty name fails the whole call.
  if (access.Trustee.TrusteeForm != TRUSTEE_IS_NAME || !access.Trustee.ptstrName ||
      !*access.Trustee.ptstrName)
    return ERROR_INVALID_PARAMETER;
  std::string trustee = access.Trustee.ptstrName;
  if (trustee.find('\n') != std::string::npos)
    return ERROR_NONE_MAPPED;
  // Only the low four inheritance flags are kept, and the packed entry holds them in one byte.
  ql::AccessEntry entry{trustee, access.grfAccessPermissions, false, access.grfInheritance & 0xF};
  switch (access.grfAccessMode) {
  case SET_ACCESS:
    // SET replaces every earlier entry of the trustee, allow or deny alike; GRANT only appends, so
    // its entries accumulate.
    RemoveTrustee(list, trustee);
    list.push_back(entry);
    return ERROR_SUCCESS;
  case GRANT_ACCESS:
    list.push_back(entry);
    return ERROR_SUCCESS;
  case DENY_ACCESS:
    entry.deny = true;
    list.insert(list.begin(), entry); // denials come first, as the system orders them
    return ERROR_SUCCESS;
  case REVOKE_ACCESS:
    RemoveTrustee(list, trustee);
    return ERROR_SUCCESS;
  case NOT_USED_ACCESS:
    return ERROR_SUCCESS;
  default:
    return ERROR_INVALID_PARAMETER;
  }
}

PACL Pack(const ql::AccessList &list) {
  size_t size = kHeaderSize;
  for (const auto &entry : list)
    size += EntrySize(entry);
  // AclSize is 16 bits, so a list whose packed size exceeds 65535 cannot be built and the caller
  // sees ERROR_NOT_ENOUGH_MEMORY.
  if (size > 0xFFFF)
    return nullptr;
  // LPTR zero-fills the block, which supplies each name's terminating NUL and the padding after
  // it.
  auto *block = static_cast<BYTE *>(LocalAlloc(LPTR, size));
  if (!block)
    return nullptr;
  ACL header{ACL_REVISION, 0, WORD(size), WORD(list.size()), 0};
  std::memcpy(block, &header, sizeof header);
  size_t at = kHeaderSize;
  for (const auto &entry : list) {
    WORD entrySize = WORD(EntrySize(entry));
    block[at] = entry.deny ? kDeniedType : kAllowedType;
    block[at + 1] = BYTE(entry.inheritance);
    std::memcpy(block + at + 2, &entrySize, 2);
    std::memcpy(block + at + 4, &entry.mask, 4);
    std::memcpy(block + at + kEntryFixed, entry.trustee.c_str(), entry.trustee.size());
    at += entrySize;
  }
  return reinterpret_cast<PACL>(block);
}

} // namespace

void BuildExplicitAccessWithNameA(PEXPLICIT_ACCESS_A access, LPSTR trusteeName, DWORD permissions,
                                  ACCESS_MODE mode, DWORD inheritance) {
  if (!access)
    return;
  *access = EXPLICIT_ACCESS_A{};
  access->grfAccessPermissions = permissions;
  access->grfAccessMode = mode;
  access->grfInheritance = inheritance;
  access->Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
  access->Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  access->Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
  access->Trustee.ptstrName = trusteeName;
}

DWORD SetEntriesInAclA(ULONG count, PEXPLICIT_ACCESS_A entries, PACL oldAcl, PACL *newAcl) {
  // A null entry array is allowed only when count is zero.
  if (!newAcl || (count && !entries))
    return ERROR_INVALID_PARAMETER;
  *newAcl = nullptr;
  ql::AccessList list;
  // Entries apply in order on top of the old list; the first failure returns at once and no new
  // list is handed back.
  if (oldAcl && !ql::ReadAcl(oldAcl, list))
    return ERROR_INVALID_ACL;
  for (ULONG i = 0; i < count; ++i)
    if (DWORD r = Apply(list, entries[i]))
      return r;
  *newAcl = Pack(list);
  return *newAcl ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_NOT_ENOUGH_MEMORY);
}

namespace ql {

bool ReadAcl(const ACL *acl, AccessList &list) {
  list.clear();
  // AclSize then bounds every read below; a block shorter than its header is refused.
  if (!acl || acl->AclRevision != ACL_REVISION || acl->AclSize < kHeaderSize)
    return false;
  const auto *bytes = reinterpret_cast<const BYTE *>(acl);
  const ByteView block(bytes, acl->AclSize);
  size_t at = kHeaderSize;
  for (WORD i = 0; i < acl->AceCount; ++i) {
    if (at + kEntryFixed > acl->AclSize)
      return false;
    const WORD size = block.U16(at + 2);
    // An entry needs room for at least the NUL after its fixed part and must end within AclSize.
    if (size < kEntryFixed + 1 || at + size > acl->AclSize)
      return false;
    const char *name = reinterpret_cast<const char *>(bytes + at + kEntryFixed);
    size_t length = strnlen(name, size - kEntryFixed);
    // A missing NUL inside the entry, or a type other than allow or deny, rejects the whole block.
    if (length == size - kEntryFixed || bytes[at] > kDeniedType)
      return false;
    AccessEntry entry;
    entry.deny = bytes[at] == kDeniedType;
    entry.inheritance = bytes[at + 1];
    entry.mask = block.U32(at + 4);
    entry.trustee.assign(name, length);
    list.push_back(entry);
    // Advancing by the stored size rather than the name length skips the padding.
    at += size;
  }
  return true;
}

} // namespace ql
