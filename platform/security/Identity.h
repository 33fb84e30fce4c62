#pragma once
// The caller's identity for every access check of the platform layer. It
// comes from QL_USER and QL_GROUPS (comma separated), read at each call, or
// else from the real user; root and the owner of the machine folder are
// administrators. Tests and CI run as root, where real permission bits
// prove nothing, hence a layer of its own.
#include <string>
#include <vector>

namespace ql {

struct Identity {
  std::string user;                // the account name, e.g. "alice"
  std::vector<std::string> groups; // every group the account belongs to
  bool IsAdministrator() const;
  // A trustee name ("alice", "Everyone", "BUILTIN\Administrators") names
  // this identity or one of its groups; compared without regard to case.
  bool Matches(const std::string &trustee) const;
};

Identity CurrentIdentity();
// A trustee name without its domain part ("BUILTIN\Users" -> "Users").
std::string TrusteeBaseName(const std::string &trustee);
// True for the names of accounts and groups that every machine knows.
bool IsWellKnownTrustee(const std::string &trustee);

} // namespace ql
