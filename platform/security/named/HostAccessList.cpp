// The host side of a file grant. Every user is the POSIX "other" class; a
// trustee that names a host account or group gets an entry of its own;
// the owner and the owning group keep their entries, and administrators
// need none. POSIX takes the first class that names a user, so the owner,
// the owning group and every named entry also get what every user gets:
// a member of a group is never refused what a stranger may do.
// Inheritable entries of a folder become its default list, so that what is
// created inside it later gets them too.
#include "platform/security/named/AclApi.h"

#include <acl/libacl.h>
#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <strings.h>
#include <sys/acl.h>
#include <sys/stat.h>

namespace ql {
namespace {

struct HostPermissions {
  acl_perm_t other = 0;
  std::map<uid_t, acl_perm_t> users;
  std::map<gid_t, acl_perm_t> groups;
};

bool IsEveryUser(const std::string &base) {
  for (const char *name : {"Everyone", "Users", "Authenticated Users"})
    if (strcasecmp(base.c_str(), name) == 0)
      return true;
  return false;
}

acl_perm_t PermissionsOf(ACCESS_MASK mask, bool folder, bool executable) {
  mask = MapFileGenericRights(mask);
  acl_perm_t perms = 0;
  if (mask & FILE_READ_DATA)
    perms |= ACL_READ;
  if (mask & (FILE_WRITE_DATA | FILE_APPEND_DATA))
    perms |= ACL_WRITE;
  // A data file does not become a program because every user may use it.
  if ((mask & FILE_EXECUTE) && (folder || executable))
    perms |= ACL_EXECUTE;
  return perms;
}

void Add(HostPermissions &host, const AccessEntry &entry, acl_perm_t perms) {
  std::string base = TrusteeBaseName(entry.trustee);
  if (IsEveryUser(base)) {
    host.other |= perms;
  } else if (passwd *pw = getpwnam(base.c_str())) {
    host.users[pw->pw_uid] |= perms;
  } else if (group *gr = getgrnam(base.c_str())) {
    host.groups[gr->gr_gid] |= perms;
  }
}

bool AddEntry(acl_t &acl, acl_tag_t tag, const void *qualifier, acl_perm_t perms) {
  acl_entry_t entry;
  acl_permset_t set;
  if (acl_create_entry(&acl, &entry) != 0 || acl_set_tag_type(entry, tag) != 0)
    return false;
  if (qualifier && acl_set_qualifier(entry, qualifier) != 0)
    return false;
  if (acl_get_permset(entry, &set) != 0 || acl_clear_perms(set) != 0)
    return false;
  for (acl_perm_t p : {ACL_READ, ACL_WRITE, ACL_EXECUTE})
    if ((perms & p) && acl_add_perm(set, p) != 0)
      return false;
  return true;
}

acl_perm_t ModeBits(mode_t mode, int shift) {
  acl_perm_t perms = 0;
  if (mode & (04 << shift))
    perms |= ACL_READ;
  if (mode & (02 << shift))
    perms |= ACL_WRITE;
  if (mode & (01 << shift))
    perms |= ACL_EXECUTE;
  return perms;
}

bool SetList(const std::string &path, acl_type_t type, mode_t mode, const HostPermissions &host) {
  acl_t acl = acl_init(int(3 + host.users.size() + host.groups.size() + 1));
  if (!acl)
    return false;
  const acl_perm_t every = host.other;
  acl_perm_t mask = ModeBits(mode, 3) | every;
  bool ok = AddEntry(acl, ACL_USER_OBJ, nullptr, ModeBits(mode, 6) | every) &&
            AddEntry(acl, ACL_GROUP_OBJ, nullptr, ModeBits(mode, 3) | every) &&
            AddEntry(acl, ACL_OTHER, nullptr, every);
  for (const auto &[uid, perms] : host.users) {
    ok = ok && AddEntry(acl, ACL_USER, &uid, perms | every);
    mask |= perms | every;
  }
  for (const auto &[gid, perms] : host.groups) {
    ok = ok && AddEntry(acl, ACL_GROUP, &gid, perms | every);
    mask |= perms | every;
  }
  if (ok && (!host.users.empty() || !host.groups.empty()))
    ok = AddEntry(acl, ACL_MASK, nullptr, mask);
  ok = ok && acl_valid(acl) == 0 && acl_set_file(path.c_str(), type, acl) == 0;
  acl_free(acl);
  return ok;
}

// A file system without access lists still has the permission bits of
// every other user.
bool ChmodOthers(const std::string &path, const struct stat &st, const HostPermissions &host) {
  if (!host.users.empty() || !host.groups.empty())
    return false;
  mode_t others = (host.other & ACL_READ ? 04 : 0) | (host.other & ACL_WRITE ? 02 : 0) |
                  (host.other & ACL_EXECUTE ? 01 : 0);
  return ::chmod(path.c_str(), (st.st_mode & 07770) | others | others << 3 | others << 6) == 0;
}

} // namespace

int ApplyHostAccessList(const std::string &hostPath, bool folder, const AccessList &list) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0)
    return errno;
  bool executable = st.st_mode & 0100;
  HostPermissions own, inheritable;
  for (const auto &entry : list) {
    if (entry.deny)
      continue; // POSIX lists cannot deny; the layer's own check does
    if (!(entry.inheritance & QL_INHERIT_ONLY))
      Add(own, entry, PermissionsOf(entry.mask, folder, executable));
    if (folder && (entry.inheritance & (QL_OBJECT_INHERIT | QL_CONTAINER_INHERIT)))
      Add(inheritable, entry, PermissionsOf(entry.mask, true, true));
  }
  int error = 0;
  errno = 0;
  if (!SetList(hostPath, ACL_TYPE_ACCESS, st.st_mode, own)) {
    error = errno ? errno : EPERM;
    if (ChmodOthers(hostPath, st, own))
      error = 0;
  }
  if (folder) {
    bool inherits = std::any_of(list.begin(), list.end(), [](const AccessEntry &e) {
      return !e.deny && (e.inheritance & (QL_OBJECT_INHERIT | QL_CONTAINER_INHERIT));
    });
    // New files get the owner's and group's usual rights and the entries.
    errno = 0;
    bool defaults = inherits ? SetList(hostPath, ACL_TYPE_DEFAULT, 0775, inheritable)
                             : acl_delete_def_file(hostPath.c_str()) == 0;
    // A file system without access lists has no default lists either.
    if (!defaults && error == 0 && errno != ENOTSUP && errno != EOPNOTSUPP)
      error = errno ? errno : EPERM;
  }
  return error;
}

} // namespace ql
