#include "platform/security/AccessList.h"
#include "platform/security/Identity.h"
#include "tests/support/TempMachine.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class IdentityTest : public ::testing::Test {
protected:
  void TearDown() override {
    unsetenv("QL_USER");
    unsetenv("QL_GROUPS");
  }
  TempMachine machine;
};

TEST_F(IdentityTest, ComesFromTheEnvironmentElseTheRealUser) {
  ql::Identity real = ql::CurrentIdentity();
  EXPECT_EQ(real.IsAdministrator(), geteuid() == 0);
  setenv("QL_USER", "alice", 1);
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

TEST(AccessList, AllowsAddUpDeniesWinAndInheritOnlyEntriesDoNotCount) {
  ql::Identity alice{"alice", {"Staff", "Everyone"}};
  ql::AccessList list{{"Everyone", KEY_READ, false, 0},
                      {"Staff", KEY_SET_VALUE, false, 0},
                      {"alice", KEY_CREATE_SUB_KEY, false, QL_INHERIT_ONLY | QL_CONTAINER_INHERIT},
                      {"bob", KEY_ALL_ACCESS, false, 0}};
  EXPECT_EQ(ql::GrantedAccess(list, alice), ACCESS_MASK(KEY_READ | KEY_SET_VALUE));
  EXPECT_TRUE(ql::AccessAllowed(list, alice, KEY_QUERY_VALUE | KEY_SET_VALUE));
  EXPECT_FALSE(ql::AccessAllowed(list, alice, KEY_ALL_ACCESS));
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
