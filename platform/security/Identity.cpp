/*
 * Builds the caller's identity and matches trustee names against it. CurrentIdentity takes the
 * user from QL_USER or from the effective uid's account, and adds the groups of QL_GROUPS without
 * duplicates. It adds Administrators for root-like names given in QL_USER or, for the real user,
 * for root or the machine folder's owner. Every identity then gets Users, Authenticated Users and
 * Everyone. Matches and IsWellKnownTrustee strip any domain part and compare names without regard
 * to case.
 */
#include "platform/security/Identity.h"
#include "platform/base/Machine.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

bool SameName(const std::string &a, const std::string &b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::vector<std::string> SplitList(const std::string &text) {
  std::vector<std::string> items;
  std::string item;
  // The appended comma flushes the last item; each item is trimmed of spaces and tabs and blank
  // ones are dropped, so " a, ,b" gives "a" and "b".
  for (char c : text + ",") {
    if (c != ',') {
      item += c;
      continue;
    }
    auto b = item.find_first_not_of(" \t");
    auto e = item.find_last_not_of(" \t");
    if (b != std::string::npos)
      items.push_back(item.substr(b, e - b + 1));
    item.clear();
  }
  return items;
}

// Looked up once per user id: the account database is read on a lookup.
std::string RealUserName() {
  struct Kept {
    uid_t uid = 0;
    std::string name;
  };
  static std::mutex lock;
  static auto *kept = new Kept; // threads may check access at exit
  const uid_t uid = geteuid();
  std::lock_guard guard(lock);
  // The cached name is reused only while the effective uid is unchanged; an empty cached name
  // forces a lookup.
  if (!kept->name.empty() && kept->uid == uid)
    return kept->name;
  passwd *pw = getpwuid(uid);
  kept->uid = uid;
  // Without a passwd entry, uid 0 becomes "root" and any other uid becomes "uid" plus its number,
  // e.g. "uid1001".
  kept->name = pw && pw->pw_name ? pw->pw_name : uid == 0 ? "root" : "uid" + std::to_string(uid);
  return kept->name;
}

void AddGroup(std::vector<std::string> &groups, const std::string &name) {
  for (const auto &g : groups)
    if (SameName(g, name))
      return;
  groups.push_back(name);
}

// The user who made the machine folder set the machine up and administers
// it, as the installing user administers a Windows machine; root
// administers every machine folder.
bool AdministersMachine() {
  const uid_t uid = geteuid();
  if (uid == 0)
    return true;
  struct stat st {};
  return ::stat(MachineFolder().c_str(), &st) == 0 && st.st_uid == uid;
}

} // namespace

std::string TrusteeBaseName(const std::string &trustee) {
  // Only the last backslash counts, so "A\B\Users" gives "Users".
  auto slash = trustee.find_last_of('\\');
  return slash == std::string::npos ? trustee : trustee.substr(slash + 1);
}

bool IsWellKnownTrustee(const std::string &trustee) {
  static const char *const names[] = {
      "Everyone", "Administrators", "Users",       "Authenticated Users",
      "SYSTEM",   "CREATOR OWNER",  "Power Users", "Guests"};
  std::string base = TrusteeBaseName(trustee);
  return std::any_of(std::begin(names), std::end(names),
                     [&](const char *n) { return SameName(base, n); });
}

bool Identity::IsAdministrator() const {
  return std::any_of(groups.begin(), groups.end(),
                     [](const std::string &g) { return SameName(g, "Administrators"); });
}

bool Identity::Matches(const std::string &trustee) const {
  std::string base = TrusteeBaseName(trustee);
  // Everyone matches any identity even when its groups do not list it.
  if (SameName(base, user) || SameName(base, "Everyone"))
    return true;
  return std::any_of(groups.begin(), groups.end(),
                     [&](const std::string &g) { return SameName(g, base); });
}

Identity CurrentIdentity() {
  Identity id;
  const char *user = std::getenv("QL_USER");
  bool fromEnv = user && *user;
  id.user = fromEnv ? user : RealUserName();
  if (const char *groups = std::getenv("QL_GROUPS"))
    for (auto &g : SplitList(groups))
      AddGroup(id.groups, TrusteeBaseName(g));
  // When the user comes from the environment, administrator status rests on the name alone;
  // otherwise it rests on the effective uid and on who owns the machine folder.
  bool root = fromEnv ? (SameName(id.user, "root") || SameName(id.user, "Administrator") ||
                         SameName(id.user, "SYSTEM"))
                      : AdministersMachine();
  if (root)
    AddGroup(id.groups, "Administrators");
  AddGroup(id.groups, "Users");
  AddGroup(id.groups, "Authenticated Users");
  AddGroup(id.groups, "Everyone");
  return id;
}

} // namespace ql
