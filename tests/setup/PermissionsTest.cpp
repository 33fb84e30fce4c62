/*
 * Checks GrantProductAccess and its GrantFolder, GrantFile and GrantRegistryKey helpers on a
 * temporary machine folder for each Windows family. The fixture creates the product key and a
 * program folder with programs, nested Spool and Output contents and an image. Tests compare the
 * Windows-side access entries the grants record with the host's permission bits. They switch to
 * user bob with AsUser to check what a second user can open or create. Each test sets the family
 * with UseFamily before any grant.
 */
#include "common/UGlobal.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/WinFiles.h"
#include "platform/registry/WinRegistry.h"
#include "tests/setup/SetupFixture.h"
#include "tests/support/AsUser.h"
#include "tools/permissions/Unit1.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The product key's parent, which the grants open to other users as well.
constexpr const char *kMakerKey = "SOFTWARE\\Orvane Software";

// Succeeds only if the key opens with every access right for the current user.
bool OpensWithFullAccess(const char *path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

void CreateKey(const char *path) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

ql::AccessList KeyList(const char *path) {
  ql::AccessList list;
  EXPECT_EQ(ql::GetKeyAccessList(HKEY_LOCAL_MACHINE, path, list), ERROR_SUCCESS);
  return list;
}

// True only if the path has exactly one access entry of its own, and that entry is EVERYONE with
// GENERIC_ALL and inheritance value 3.
bool GrantedToEveryone(const std::string &host) {
  auto own = ql::OwnFileAccess(host);
  return own && own->size() == 1 && (*own)[0].trustee == "EVERYONE" &&
         (*own)[0].mask == GENERIC_ALL && (*own)[0].inheritance == 3;
}

// Returns the permission bits for users other than the owner and group. A failed stat leaves st
// zeroed, which gives 0.
mode_t OtherBits(const std::string &host) {
  struct stat st {};
  ::stat(host.c_str(), &st);
  return st.st_mode & 07;
}

class PermissionsTest : public ::testing::Test {
protected:
  // Install gets mode 0755, so the program folder holds an executable whose bits must stay
  // unchanged. folder is the Windows path with a trailing backslash, the form the grant calls
  // take.
  void SetUp() override {
    CreateKey(RootFolderKey);
    for (const char *path : {"/Install", "/Permissions", "/Spool/job.spl", "/Spool/a/b/c/deep.tmp",
                             "/Output/Doc/page1.html", "/Images/Home.gif"})
      WriteHostFile(program + path, "x");
    ::chmod((program + "/Install").c_str(), 0755);
    folder = ql::ToWindowsPath(program) + "\\";
  }
  void UseFamily(int family) { SetMachineVersion(VersionOfFamily(family)); }

  TempMachine machine;
  std::string program = machine.scratch() + "/Quenlith";
  std::string folder;
};

TEST_F(PermissionsTest, ASecondUserCanUseTheProductAfterwards) {
  UseFamily(3);
  {
    AsUser bob("bob");
    EXPECT_FALSE(OpensWithFullAccess(RootFolderKey)); // the settings read as missing
  }
  // After the grant, bob can open the product key and its parent, and can create files and folders
  // in Spool and Output.
  EXPECT_TRUE(GrantProductAccess(folder));
  AsUser bob("bob");
  EXPECT_TRUE(OpensWithFullAccess(RootFolderKey));
  EXPECT_TRUE(OpensWithFullAccess(kMakerKey));
  EXPECT_TRUE(CanCreateFile(folder + "Spool\\new.spl"));
  EXPECT_TRUE(CreateDirectoryA((folder + "Output\\NewDoc").c_str(), nullptr));
  EXPECT_TRUE(CanCreateFile(folder + "Output\\NewDoc\\page.html"));
}

TEST_F(PermissionsTest, ProgramsStayAsInstalled) {
  UseFamily(2);
  EXPECT_TRUE(GrantProductAccess(folder));
  // Neither the program folder, its programs nor Images get entries of their own. Other users keep
  // read and execute only (05).
  for (const char *path : {"", "/Install", "/Permissions", "/Images", "/Images/Home.gif"})
    EXPECT_FALSE(ql::OwnFileAccess(program + path)) << path;
  EXPECT_EQ(OtherBits(program + "/Install"), 05u);
  EXPECT_EQ(OtherBits(program), 05u);
}

TEST_F(PermissionsTest, NT4GrantsEveryFileBelowOneByOne) {
  UseFamily(2);
  EXPECT_TRUE(GrantProductAccess(folder));
  // On family 2 each file and folder below Spool and Output gets its own entry and is writable by
  // other host users.
  for (const char *path : {"/Spool", "/Spool/job.spl", "/Spool/a", "/Spool/a/b", "/Spool/a/b/c",
                           "/Spool/a/b/c/deep.tmp", "/Output", "/Output/Doc",
                           "/Output/Doc/page1.html"}) {
    EXPECT_TRUE(GrantedToEveryone(program + path)) << path;
    EXPECT_NE(OtherBits(program + path) & 02, 0u) << path; // every host user may write
  }
}

TEST_F(PermissionsTest, Windows2000PassesTheEntryOnFromTheFolder) {
  UseFamily(3);
  EXPECT_TRUE(GrantProductAccess(folder));
  EXPECT_TRUE(GrantedToEveryone(program + "/Spool"));
  EXPECT_FALSE(ql::OwnFileAccess(program + "/Spool/a/b/c/deep.tmp")); // inherited, not its own
  EXPECT_EQ(OtherBits(program + "/Spool/a/b/c/deep.tmp"), 06u);       // propagated on the host
  EXPECT_EQ(OtherBits(program + "/Spool/a/b/c"), 07u);
  AsUser bob("bob");
  // Inheritance lets bob create a new file in the deepest folder.
  EXPECT_TRUE(CanCreateFile(folder + "Spool\\a\\b\\c\\another.tmp"));
}

TEST_F(PermissionsTest, Win9xChangesNothing) {
  UseFamily(1);
  // On family 1 the product key's entries and the folders' bits stay unchanged.
  ql::AccessList before = KeyList(RootFolderKey);
  EXPECT_TRUE(GrantProductAccess(folder));
  EXPECT_EQ(KeyList(RootFolderKey), before);
  EXPECT_FALSE(ql::OwnFileAccess(program + "/Spool"));
  EXPECT_EQ(OtherBits(program + "/Spool"), 05u);
  EXPECT_EQ(OtherBits(machine.path()), 05u);
}

// Every user who prints or converts writes the machine folder's stores,
// locks and queue: they are opened on the host, with default entries for
// what is made later; the installed drivers stay as they are.
TEST_F(PermissionsTest, TheMachineFoldersSharedPartsAreOpenedOnTheHost) {
  UseFamily(3);
  WriteHostFile(machine.file("spooler/quenlith/1.job"), "x");
  WriteHostFile(machine.file("drive_c/WINDOWS/System32/spool/drivers/w32x86/htmldrv.dll"), "x");
  // Creating a file first makes the access store and its lock exist, so the grant has them to
  // open.
  ASSERT_TRUE(CanCreateFile(folder + "Spool\\made-before.spl")); // the access store and its lock
  GrantProblems problems;
  EXPECT_TRUE(GrantProductAccess(folder, &problems));
  EXPECT_EQ(problems, GrantProblems{});
  // Shared folders become 07 and shared files 06 for other users. The com folder gets 01777,
  // writable by all with the sticky bit. The installed driver stays read-only (04).
  for (const char *path :
       {"", "/spooler", "/spooler/quenlith", "/drive_c/WINDOWS/System32/spool/PRINTERS"})
    EXPECT_EQ(OtherBits(machine.path() + path), 07u) << path;
  for (const char *path : {"/registry.txt", "/registry.lock", "/file-access.txt",
                           "/file-access.txt.lock", "/spooler/quenlith/1.job"})
    EXPECT_EQ(OtherBits(machine.path() + path), 06u) << path;
  struct stat st {};
  ASSERT_EQ(::stat(machine.file("com").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, mode_t(01777));
  EXPECT_EQ(OtherBits(machine.file("drive_c/WINDOWS/System32/spool/drivers/w32x86/htmldrv.dll")),
            04u);
  // Made later by anyone: open to every user too.
  WriteHostFile(machine.file("spooler/quenlith/2.job"), "x");
  EXPECT_EQ(OtherBits(machine.file("spooler/quenlith/2.job")), 06u);
}

TEST_F(PermissionsTest, AnUnknownFamilyGrantsTheKeysOnly) {
  // Family 0 gets the key grants but no folder entries.
  UseFamily(0);
  EXPECT_TRUE(GrantProductAccess(folder));
  AsUser bob("bob");
  EXPECT_TRUE(OpensWithFullAccess(RootFolderKey));
  EXPECT_TRUE(OpensWithFullAccess(kMakerKey));
  EXPECT_FALSE(ql::OwnFileAccess(program + "/Spool"));
}

TEST_F(PermissionsTest, AMissingProductKeyLeavesItsParentAlone) {
  UseFamily(3);
  // Without the product key the grant reports failure and leaves the parent's entries unchanged,
  // yet it still opens the folders.
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, RootFolderKey), ERROR_SUCCESS);
  ql::AccessList before = KeyList(kMakerKey);
  EXPECT_FALSE(GrantProductAccess(folder));
  EXPECT_EQ(KeyList(kMakerKey), before);
  EXPECT_TRUE(GrantedToEveryone(program + "/Spool")); // the folders are still opened
}

TEST_F(PermissionsTest, ASecondRunRepeatsTheSameGrants) {
  UseFamily(2);
  // A repeated grant leaves the file-access store and the key's entries exactly as the first grant
  // left them.
  EXPECT_TRUE(GrantProductAccess(folder));
  std::string store = ReadHostFile(machine.file("file-access.txt"));
  ql::AccessList key = KeyList(RootFolderKey);
  EXPECT_TRUE(GrantProductAccess(folder));
  EXPECT_EQ(ReadHostFile(machine.file("file-access.txt")), store);
  EXPECT_EQ(KeyList(RootFolderKey), key);
}

TEST_F(PermissionsTest, GrantFolderNeedsAnExistingFolder) {
  UseFamily(2);
  EXPECT_FALSE(GrantFolder(folder + "NoSuchFolder\\"));
  EXPECT_FALSE(GrantFolder(folder + "Install\\")); // a file is no folder
  EXPECT_TRUE(GrantFile(folder + "NoSuchFile"));   // the list was built; the rest is not examined
  // A missing registry key makes GrantRegistryKey fail.
  EXPECT_FALSE(GrantRegistryKey("SOFTWARE\\No Such Key\\"));
}

} // namespace
