/*
 * Tests TRegistry against the registry that the temporary machine provides. It covers opening keys
 * relative to the current key or from the root, typed reads and writes and their errors, access
 * rights for the user named in the QL_USER environment variable, and deleting key trees. One test
 * seeds values by writing the machine's registry.txt directly in the same text form that the reads
 * then see.
 */
#include "platform/vcl/Classes.h"
#include "platform/vcl/Registry.h"
#include "tests/support/TempMachine.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

class TRegistryTest : public ::testing::Test {
protected:
  // Clears QL_USER so a later test does not run as the restricted user.
  void TearDown() override { unsetenv("QL_USER"); }
  TempMachine machine;
};

TEST_F(TRegistryTest, OpensRelativeAndAbsoluteKeysAndReadsTypedValues) {
  TRegistry reg;
  // A new TRegistry starts at HKEY_CURRENT_USER with full access.
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(reg.Access(), KEY_ALL_ACCESS);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Opening without create fails for a key that does not exist yet.
  EXPECT_FALSE(reg.OpenKey("\\Software\\Orvane Software\\Brontal2", false));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Orvane Software", true));
  // A name without a leading backslash is taken below the key opened before.
  ASSERT_TRUE(reg.OpenKey("Brontal2", true)); // below the current key
  // CurrentPath has no leading backslash and keeps the spelling used when the keys were created.
  EXPECT_EQ(reg.CurrentPath(), "Software\\Orvane Software\\Brontal2");
  reg.WriteString("Root", "C:\\Product\\");
  reg.WriteInteger("Count", 42);
  reg.WriteExpandString("App", "%APP%");
  reg.CloseKey();

  TRegistry again;
  again.SetRootKey(HKEY_LOCAL_MACHINE);
  // Key names match ignoring case: SOFTWARE finds the key created as Software.
  ASSERT_TRUE(again.OpenKey("SOFTWARE\\Orvane Software\\Brontal2", false));
  EXPECT_EQ(again.ReadString("root"), "C:\\Product\\");
  EXPECT_EQ(again.ReadString("App"), "%APP%"); // expandable strings stay unexpanded
  EXPECT_EQ(again.GetDataType("App"), rdExpandString);
  EXPECT_EQ(again.ReadInteger("Count"), 42);
  EXPECT_EQ(again.GetDataType("Count"), rdInteger);
  // A missing value reads as empty text, although ReadInteger on a missing value raises.
  EXPECT_EQ(again.ReadString("Missing"), "");
  EXPECT_FALSE(again.ValueExists("Missing"));
  EXPECT_TRUE(again.ValueExists("COUNT"));
  try {
    // Reading a value as the wrong type raises, with the value's name quoted in the message.
    again.ReadString("Count");
    FAIL() << "a number read as a string must raise";
  } catch (const ERegistryException &e) {
    EXPECT_EQ(e.Message(), "Invalid data type for 'Count'");
  }
  EXPECT_THROW(again.ReadInteger("Missing"), ERegistryException);
  EXPECT_THROW(again.ReadInteger("Root"), ERegistryException);
  EXPECT_TRUE(again.KeyExists("\\SOFTWARE\\Orvane Software"));
  EXPECT_FALSE(again.KeyExists("\\SOFTWARE\\Nothing"));
}

TEST_F(TRegistryTest, NameStoredAsANumberRaisesOnRead) {
  // Seeds the registry text with a DWORD stored under Name and an empty string value.
  std::ofstream(machine.file("registry.txt"))
      << "[HKEY_LOCAL_MACHINE\\Software\\Orvane Software\\Brontal2]\n"
         "\"Name\"=dword:00000001\n"
         "\"Empty\"=\"\"\n";
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("Software\\Orvane Software\\Brontal2", false));
  EXPECT_THROW(reg.ReadString("Name"), ERegistryException);
  // An empty string value is a valid string and reads as empty.
  EXPECT_EQ(reg.ReadString("Empty"), "");
}

TEST_F(TRegistryTest, FullAccessFailsForAUserWhoMayOnlyRead) {
  {
    TRegistry admin;
    admin.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(admin.OpenKey("SOFTWARE\\Orvane Software\\Brontal2", true));
    admin.WriteString("Name", "Web Printer");
  }
  // From here on, the registry acts for a user who may read this key but not write it.
  setenv("QL_USER", "alice", 1);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // OpenKey asks for full access, so it fails and leaves no current key.
  EXPECT_FALSE(reg.OpenKey("SOFTWARE\\Orvane Software\\Brontal2", false));
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\Orvane Software\\Brontal2"));
  EXPECT_EQ(reg.ReadString("Name"), "Web Printer");
  // Writing through a read-only open raises.
  EXPECT_THROW(reg.WriteString("Name", "x"), ERegistryException);
}

TEST_F(TRegistryTest, DeleteKeyTakesItsSubkeysAndNamesAreListed) {
  TRegistry reg;
  // Creating the deep key also creates A along the way.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Tree\\b", true));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Tree\\A\\deep", true));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Tree", false));
  TStringList names;
  reg.GetKeyNames(names);
  // Subkey names come back ordered ignoring case, A before b.
  EXPECT_EQ(names.CommaText(), "A,b");
  EXPECT_TRUE(reg.HasSubKeys());
  reg.CloseKey();
  // DeleteKey removes the whole tree, and a second attempt finds nothing and returns false.
  EXPECT_TRUE(reg.DeleteKey("\\Software\\Tree"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Tree"));
  EXPECT_FALSE(reg.DeleteKey("\\Software\\Tree"));
}

} // namespace
