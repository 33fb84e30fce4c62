/*
 * Checks how an identity is formed and how access lists are judged against it. The identity comes
 * from QL_USER and QL_GROUPS when they are set, and otherwise from the host user, who counts as an
 * administrator when root or when owning the machine folder. Access lists add up allow entries and
 * let a deny entry win. They skip inherit-only entries, and they pass only inheritable entries on
 * to a child list, with the inherit-only flag removed.
 */
#include "platform/security/AccessList.h"
#include "platform/security/Identity.h"
#include "tests/support/TempMachine.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class IdentityTest : public ::testing::Test {
protected:
  // Clears the chosen identity so that later tests in the same process see the host user again.
  void TearDown() override {
    unsetenv("QL_USER");
    unsetenv("QL_GROUPS");
  }
  TempMachine machine;
};

TEST_F(IdentityTest, ComesFromTheEnvironmentElseTheRealUser) {
  ql::Identity real = ql::CurrentIdentity();
  EXPECT_TRUE(real.IsAdministrator()); // root, or the user who made the machine folder
  setenv("QL_USER", "alice", 1);
  // The group list carries spaces, mixed case, a domain prefix and a trailing comma; the
  // expectations below show trimmed, case-insensitive, prefix-free matching, and Everyone matching
  // without being listed.
  setenv("QL_GROUPS", " Staff ,BUILTIN\\Printing,", 1);
  ql::Identity alice = ql::CurrentIdentity();
  EXPECT_EQ(alice.user, "alice");
  EXPECT_FALSE(alice.IsAdministrator());
  EXPECT_TRUE(alice.Matches("ALICE"));
  EXPECT_TRUE(alice.Matches("MACHINE\\alice"));
  EXPECT_TRUE(alice.Matches("Everyone"));
  EXPECT_TRUE(alice.Matches("printing"));
  EXPECT_TRUE(alice.Matches("Staff"));
  EXPECT_FALSE(alice.Matches("Administrators"));
  EXPECT_FALSE(alice.Matches("bob"));
  setenv("QL_USER", "root", 1);
  EXPECT_TRUE(ql::CurrentIdentity().IsAdministrator());
  EXPECT_TRUE(ql::IsWellKnownTrustee("BUILTIN\\Administrators"));
  EXPECT_TRUE(ql::IsWellKnownTrustee("everyone"));
  EXPECT_FALSE(ql::IsWellKnownTrustee("alice"));
}

// Whether a process of the host user uid is an administrator of the
// machine folder.
bool AdministersAs(uid_t uid) {
  const pid_t child = fork();
  if (child == 0) {
    // The uid doubles as the group id; exit code 3 on a failed switch is neither 0 nor 1, so the
    // parent reads it as not an administrator.
    if (setgid(uid) != 0 || setuid(uid) != 0)
      _exit(3);
    _exit(ql::CurrentIdentity().IsAdministrator() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST_F(IdentityTest, TheUserWhoOwnsTheMachineFolderAdministersIt) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another host user";
  constexpr uid_t other = 65534;
  // Lets the other uid pass through the parent folder so that its child process can reach the
  // machine folder.
  ASSERT_EQ(chmod(std::filesystem::path(machine.path()).parent_path().c_str(), 0755), 0);
  EXPECT_FALSE(AdministersAs(other)); // root's machine folder
  ASSERT_EQ(chown(machine.path().c_str(), other, other), 0);
  EXPECT_TRUE(AdministersAs(other));
  // The forked child inherits this environment, so it takes the chosen identity instead of its
  // host user.
  setenv("QL_USER", "alice", 1); // a chosen identity is not the host user
  EXPECT_FALSE(AdministersAs(other));
}

TEST(AccessList, AllowsAddUpDeniesWinAndInheritOnlyEntriesDoNotCount) {
  ql::Identity alice{"alice", {"Staff", "Everyone"}};
  ql::AccessList list{{"Everyone", KEY_READ, false, 0},
                      {"Staff", KEY_SET_VALUE, false, 0},
                      {"alice", KEY_CREATE_SUB_KEY, false, QL_INHERIT_ONLY | QL_CONTAINER_INHERIT},
                      {"bob", KEY_ALL_ACCESS, false, 0}};
  // Everyone gives KEY_READ and Staff gives KEY_SET_VALUE; the inherit-only entry for alice and
  // bob's entry add nothing.
  EXPECT_EQ(ql::GrantedAccess(list, alice), ACCESS_MASK(KEY_READ | KEY_SET_VALUE));
  EXPECT_TRUE(ql::AccessAllowed(list, alice, KEY_QUERY_VALUE | KEY_SET_VALUE));
  EXPECT_FALSE(ql::AccessAllowed(list, alice, KEY_ALL_ACCESS));
  // A deny entry at the end still overrides the earlier Staff allow, while KEY_READ stays granted.
  list.push_back({"alice", KEY_SET_VALUE, true, 0});
  EXPECT_FALSE(ql::AccessAllowed(list, alice, KEY_SET_VALUE));
  EXPECT_TRUE(ql::AccessAllowed(list, alice, KEY_READ));

  ql::AccessList child = ql::InheritedAccessList(list);
  ASSERT_EQ(child.size(), 1u); // only the inheritable entry, no longer inherit-only
  EXPECT_EQ(child[0].trustee, "alice");
  EXPECT_EQ(child[0].inheritance & QL_INHERIT_ONLY, 0u);
  EXPECT_TRUE(ql::AccessAllowed(child, alice, KEY_CREATE_SUB_KEY));

  ql::AccessList machine = ql::DefaultAccessList(KEY_ALL_ACCESS, KEY_READ);
  EXPECT_TRUE(ql::AccessAllowed(machine, alice, KEY_READ));
  EXPECT_FALSE(ql::AccessAllowed(machine, alice, KEY_WRITE));
  ql::Identity admin{"root", {"Administrators", "Everyone"}};
  EXPECT_TRUE(ql::AccessAllowed(machine, admin, KEY_ALL_ACCESS));
  EXPECT_EQ(ql::MapKeyGenericRights(GENERIC_READ | GENERIC_WRITE),
            ACCESS_MASK(KEY_READ | KEY_WRITE));
  EXPECT_EQ(ql::MapKeyGenericRights(GENERIC_ALL), ACCESS_MASK(KEY_ALL_ACCESS));
}

} // namespace
