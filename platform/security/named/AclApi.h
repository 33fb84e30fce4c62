#pragma once
// Access-control lists by trustee name, and setting them on registry keys
// ("MACHINE\...", "USERS\...", "CURRENT_USER\...", "CLASSES_ROOT\...") and
// on files and folders. An ACL here is one LocalAlloc block: the header,
// then entries that name their trustee instead of holding a SID.
#include "platform/base/WinTypes.h"
#include "platform/security/AccessList.h"
#include "platform/security/AccessMask.h"

enum SE_OBJECT_TYPE {
  SE_UNKNOWN_OBJECT_TYPE = 0,
  SE_FILE_OBJECT,
  SE_SERVICE,
  SE_PRINTER,
  SE_REGISTRY_KEY,
  SE_LMSHARE,
  SE_KERNEL_OBJECT,
  SE_WINDOW_OBJECT
};

enum ACCESS_MODE {
  NOT_USED_ACCESS = 0,
  GRANT_ACCESS,
  SET_ACCESS,
  DENY_ACCESS,
  REVOKE_ACCESS,
  SET_AUDIT_SUCCESS,
  SET_AUDIT_FAILURE
};

enum MULTIPLE_TRUSTEE_OPERATION { NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_IMPERSONATE };
enum TRUSTEE_FORM {
  TRUSTEE_IS_SID,
  TRUSTEE_IS_NAME,
  TRUSTEE_BAD_FORM,
  TRUSTEE_IS_OBJECTS_AND_SID,
  TRUSTEE_IS_OBJECTS_AND_NAME
};
enum TRUSTEE_TYPE {
  TRUSTEE_IS_UNKNOWN,
  TRUSTEE_IS_USER,
  TRUSTEE_IS_GROUP,
  TRUSTEE_IS_DOMAIN,
  TRUSTEE_IS_ALIAS,
  TRUSTEE_IS_WELL_KNOWN_GROUP,
  TRUSTEE_IS_DELETED,
  TRUSTEE_IS_INVALID,
  TRUSTEE_IS_COMPUTER
};

struct TRUSTEE_A {
  TRUSTEE_A *pMultipleTrustee;
  MULTIPLE_TRUSTEE_OPERATION MultipleTrusteeOperation;
  TRUSTEE_FORM TrusteeForm;
  TRUSTEE_TYPE TrusteeType;
  LPSTR ptstrName;
};

struct EXPLICIT_ACCESS_A {
  DWORD grfAccessPermissions;
  ACCESS_MODE grfAccessMode;
  DWORD grfInheritance;
  TRUSTEE_A Trustee;
};
using PEXPLICIT_ACCESS_A = EXPLICIT_ACCESS_A *;

#define NO_INHERITANCE 0x0u
#define SUB_OBJECTS_ONLY_INHERIT 0x1u
#define SUB_CONTAINERS_ONLY_INHERIT 0x2u
#define SUB_CONTAINERS_AND_OBJECTS_INHERIT 0x3u
#define INHERIT_NO_PROPAGATE 0x4u
#define INHERIT_ONLY 0x8u

using SECURITY_INFORMATION = DWORD;
#define OWNER_SECURITY_INFORMATION 0x1u
#define GROUP_SECURITY_INFORMATION 0x2u
#define DACL_SECURITY_INFORMATION 0x4u
#define SACL_SECURITY_INFORMATION 0x8u

#define ACL_REVISION 2

struct ACL {
  BYTE AclRevision;
  BYTE Sbz1;
  WORD AclSize;
  WORD AceCount;
  WORD Sbz2;
};
using PACL = ACL *;
using PSID = void *;

void BuildExplicitAccessWithNameA(PEXPLICIT_ACCESS_A access, LPSTR trusteeName, DWORD permissions,
                                  ACCESS_MODE mode, DWORD inheritance);
// Applies the entries to a copy of oldAcl (none: an empty list) and hands
// back a new list to be freed with LocalFree. Returns a Win32 error.
DWORD SetEntriesInAclA(ULONG count, PEXPLICIT_ACCESS_A entries, PACL oldAcl, PACL *newAcl);
// Only the discretionary list is set; a null list gives Everyone full
// control. On a folder of Windows 2000 and later its inheritable entries
// also reach what lies inside it already; NT 4 sets the folder alone.
// Returns a Win32 error.
DWORD SetNamedSecurityInfoA(LPSTR objectName, SE_OBJECT_TYPE objectType,
                            SECURITY_INFORMATION securityInfo, PSID owner, PSID group, PACL dacl,
                            PACL sacl);

namespace ql {

// The entries of an ACL made here; false for a block that is no such list.
bool ReadAcl(const ACL *acl, AccessList &list);
// The host side of a file grant: the entries as a POSIX access list (and,
// on a folder, as its default list). 0 when set, else the host's errno.
int ApplyHostAccessList(const std::string &hostPath, bool folder, const AccessList &list);

} // namespace ql
