/*
 * Exercises the named-security calls of the layer: entries merged into ACL blocks, lists set on
 * registry keys and host files, and how a file list turns into POSIX mode bits and host ACLs. Acl
 * builds a block with SetEntriesInAclA and reads it back through ReadAcl, while Entry, SetFileList
 * and CanOpen wrap the name-based calls. OtherBits, HasDefaultList and HostEntry inspect the host
 * result directly. UseVersion rewrites the machine's version file, and the tests show that text
 * deciding whether inheritable entries reach a folder's contents, stay on the folder alone, or are
 * refused. AsUser runs a scope as a named user of the layer, while the rest runs as an
 * administrator.
 */
#include "platform/base/Machine.h"
#include "platform/base/WinMemory.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/HostPath.h"
#include "platform/fs/WinFiles.h"
#include "platform/registry/WinRegistry.h"
#include "platform/security/named/AclApi.h"
#include "tests/support/AsUser.h"
#include "tests/support/TempMachine.h"

#include <acl/libacl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>

namespace {

// An ACL made from entries, freed at the end of the scope.
class Acl {
public:
  // Merges the entries into old when one is given; result keeps the returned code, and acl holds
  // whatever block the call produced.
  Acl(std::vector<EXPLICIT_ACCESS_A> entries, PACL old = nullptr) {
    result = SetEntriesInAclA(ULONG(entries.size()), entries.data(), old, &acl);
  }
  ~Acl() { LocalFree(acl); }
  Acl(const Acl &) = delete;
  Acl &operator=(const Acl &) = delete;
  // A block that ReadAcl cannot parse fails the current test, but List still returns whatever the
  // list holds.
  ql::AccessList List() const {
    ql::AccessList list;
    EXPECT_TRUE(ql::ReadAcl(acl, list));
    return list;
  }
  PACL acl = nullptr;
  DWORD result = 0;
};

// With the default inheritance, the entries read back carry inheritance 3, as the first
// AccessEntries test expects.
EXPLICIT_ACCESS_A Entry(const char *trustee, DWORD rights, ACCESS_MODE mode,
                        DWORD inheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT) {
  EXPLICIT_ACCESS_A access;
  BuildExplicitAccessWithNameA(&access, const_cast<LPSTR>(trustee), rights, mode, inheritance);
  return access;
}

// Sets only the DACL; owner, group and SACL are passed as null.
DWORD SetFileList(const std::string &windowsPath, PACL acl) {
  return SetNamedSecurityInfoA(const_cast<LPSTR>(windowsPath.c_str()), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
}

// Opens an existing file and closes it at once, so the result is true only when the open with that
// access succeeded.
bool CanOpen(const std::string &windowsPath, DWORD access) {
  HANDLE h = CreateFileA(windowsPath.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(h);
  return true;
}

// Returns the permission bits for other users; because st starts zeroed, a path that cannot be
// read gives 0.
mode_t OtherBits(const std::string &host) {
  struct stat st {};
  ::stat(host.c_str(), &st);
  return st.st_mode & 07;
}

// True only when a default ACL exists and holds at least one entry.
bool HasDefaultList(const std::string &host) {
  acl_t acl = acl_get_file(host.c_str(), ACL_TYPE_DEFAULT);
  if (!acl)
    return false;
  acl_entry_t entry;
  bool any = acl_get_entry(acl, ACL_FIRST_ENTRY, &entry) == 1;
  acl_free(acl);
  return any;
}

// The rights of one entry of a host list ("r", "rw", "rwx", ...); "none"
// when the list has no such entry.
std::string HostEntry(const std::string &host, acl_type_t type, acl_tag_t tag,
                      const void *qualifier = nullptr) {
  // Each matching entry overwrites found, so the last match wins; a match with no read, write or
  // execute bit yields an empty string rather than none.
  acl_t acl = acl_get_file(host.c_str(), type);
  if (!acl)
    return "none";
  std::string found = "none";
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t entryTag;
    acl_get_tag_type(entry, &entryTag);
    if (entryTag != tag)
      continue;
    if (qualifier) {
      void *q = acl_get_qualifier(entry);
      // A named entry matches only when its id equals the given one; the qualifier copy is freed
      // before the match is decided.
      bool same = q && *static_cast<id_t *>(q) == *static_cast<const id_t *>(qualifier);
      acl_free(q);
      if (!same)
        continue;
    }
    acl_permset_t set;
    acl_get_permset(entry, &set);
    found.clear();
    if (acl_get_perm(set, ACL_READ) == 1)
      found += "r";
    if (acl_get_perm(set, ACL_WRITE) == 1)
      found += "w";
    if (acl_get_perm(set, ACL_EXECUTE) == 1)
      found += "x";
  }
  acl_free(acl);
  return found;
}

void UseVersion(const char *text) {
  // Truncates the version file, so each test below picks the behaviour by its text alone.
  std::ofstream(ql::MachineFile("version"), std::ios::trunc) << text << "\n";
}

} // namespace

TEST(AccessEntries, AreSetGrantedDeniedAndRevokedByName) {
  Acl first({Entry("Administrators", GENERIC_ALL, SET_ACCESS),
             Entry("Everyone", GENERIC_READ, SET_ACCESS)});
  ASSERT_EQ(first.result, ERROR_SUCCESS);
  ql::AccessList expected = {{"Administrators", GENERIC_ALL, false, 3}, {"Everyone", GENERIC_READ, false, 3}};
  EXPECT_EQ(first.List(), expected);

  // Merged into first: SET replaces Everyone regardless of case, the bob DENY goes to the front,
  // the carol GRANT comes after, and REVOKE drops Administrators, leaving three entries.
  Acl second({Entry("EVERYONE", GENERIC_ALL, SET_ACCESS, NO_INHERITANCE),
              Entry("bob", GENERIC_WRITE, DENY_ACCESS, NO_INHERITANCE),
              Entry("carol", GENERIC_READ, GRANT_ACCESS, NO_INHERITANCE),
              Entry("Administrators", 0, REVOKE_ACCESS)},
             first.acl);
  ASSERT_EQ(second.result, ERROR_SUCCESS);
  expected = {{"bob", GENERIC_WRITE, true, 0},
              {"EVERYONE", GENERIC_ALL, false, 0},
              {"carol", GENERIC_READ, false, 0}};
  EXPECT_EQ(second.List(), expected); // SET replaced Everyone's entry, case ignored
}

TEST(AccessEntries, RefuseWhatTheyCannotRead) {
  EXPLICIT_ACCESS_A bySid = Entry("Everyone", GENERIC_ALL, SET_ACCESS);
  // Only trustees given by name are read, so a SID form is refused and no block is produced.
  bySid.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  PACL acl = nullptr;
  EXPECT_EQ(SetEntriesInAclA(1, &bySid, nullptr, &acl), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(acl, nullptr);
  // A count of one with no entries is refused the same way.
  EXPECT_EQ(SetEntriesInAclA(1, nullptr, nullptr, &acl), DWORD(ERROR_INVALID_PARAMETER));

  Acl good({Entry("Everyone", GENERIC_ALL, SET_ACCESS)});
  // A whole block whose count names more entries than it holds.
  std::vector<BYTE> block(reinterpret_cast<BYTE *>(good.acl),
                          reinterpret_cast<BYTE *>(good.acl) + good.acl->AclSize);
  auto *damaged = reinterpret_cast<ACL *>(block.data());
  // The copied header now claims five entries while the block holds one, so merging into it must
  // fail with ERROR_INVALID_ACL.
  damaged->AceCount = 5;
  Acl fromDamaged({}, damaged);
  EXPECT_EQ(fromDamaged.result, DWORD(ERROR_INVALID_ACL));
  // No entries and no old list still succeed, giving a block that reads back empty.
  Acl empty({});
  EXPECT_EQ(empty.result, ERROR_SUCCESS);
  EXPECT_TRUE(empty.List().empty());
}

class NamedSecurityTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Gives every test a folder with a file at its top and another two levels down, plus a machine
    // key, all made as the administrator running the test.
    std::filesystem::create_directories(folder + "/sub/deeper");
    std::ofstream(folder + "/file.txt") << "x";
    std::ofstream(folder + "/sub/deeper/inner.txt") << "x";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker\\Product", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  std::string Win(const std::string &host) { return ql::ToWindowsPath(host); }

  TempMachine machine;
  // Declared after machine because members are initialized in declaration order, so machine exists
  // when scratch() is called.
  std::string folder = machine.scratch() + "/product";
  Acl everyoneFull{{Entry("EVERYONE", GENERIC_ALL, SET_ACCESS)}};
  Acl everyoneReads{{Entry("Administrators", GENERIC_ALL, SET_ACCESS),
                     Entry("Everyone", GENERIC_READ | GENERIC_EXECUTE, SET_ACCESS)}};
};

TEST_F(NamedSecurityTest, RegistryKeysTakeTheListForTheLayersUsers) {
  // A trailing backslash is accepted, and the MACHINE prefix reaches the same key that
  // HKEY_LOCAL_MACHINE opens below.
  LPSTR name = const_cast<LPSTR>("MACHINE\\SOFTWARE\\Maker\\Product\\");
  HKEY key = nullptr;
  {
    AsUser bob("bob");
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker\\Product", 0, KEY_ALL_ACCESS, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetNamedSecurityInfoA(name, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, everyoneFull.acl, nullptr),
              DWORD(ERROR_ACCESS_DENIED)); // not his to change
  }
  EXPECT_EQ(SetNamedSecurityInfoA(name, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, everyoneFull.acl, nullptr),
            ERROR_SUCCESS);
  AsUser bob("bob");
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Maker\\Product", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // A missing key under a known root gives ERROR_FILE_NOT_FOUND, while an unknown root name gives
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(SetNamedSecurityInfoA(const_cast<LPSTR>("MACHINE\\SOFTWARE\\Maker\\Missing"),
                                  SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  everyoneFull.acl, nullptr),
            DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(SetNamedSecurityInfoA(const_cast<LPSTR>("NOWHERE\\SOFTWARE"), SE_REGISTRY_KEY,
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr, everyoneFull.acl,
                                  nullptr),
            DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(NamedSecurityTest, AFolderListDecidesWhatTheLayersUsersMayWriteBelowIt) {
  // Administrators get everything and Everyone reads and executes, so bob can read but cannot
  // create, write or change the list.
  ASSERT_EQ(SetFileList(Win(folder), everyoneReads.acl), ERROR_SUCCESS);
  {
    AsUser bob("bob");
    EXPECT_FALSE(CanCreateFile(Win(folder + "/sub/deeper/new.txt")));
    EXPECT_FALSE(CreateDirectoryA(Win(folder + "/newdir").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(CanOpen(Win(folder + "/file.txt"), GENERIC_WRITE));
    EXPECT_TRUE(CanOpen(Win(folder + "/file.txt"), GENERIC_READ));
    EXPECT_EQ(SetFileList(Win(folder), everyoneFull.acl), DWORD(ERROR_ACCESS_DENIED));
  }
  EXPECT_TRUE(CanCreateFile(Win(folder + "/by-admin.txt"))); // root is an administrator
  // Once Everyone has full access, the same operations succeed for bob, down to the nested folder.
  ASSERT_EQ(SetFileList(Win(folder), everyoneFull.acl), ERROR_SUCCESS);
  AsUser bob("bob");
  EXPECT_TRUE(CanCreateFile(Win(folder + "/sub/deeper/new.txt")));
  EXPECT_TRUE(CreateDirectoryA(Win(folder + "/newdir").c_str(), nullptr));
  EXPECT_TRUE(CanOpen(Win(folder + "/file.txt"), GENERIC_READ | GENERIC_WRITE));
}

TEST_F(NamedSecurityTest, ADeniedUserStaysOut) {
  // Everyone has full access, but the deny entry for bob wins for writing, so only carol can
  // create below the folder.
  Acl list({Entry("Everyone", GENERIC_ALL, SET_ACCESS), Entry("bob", GENERIC_WRITE, DENY_ACCESS)});
  ASSERT_EQ(SetFileList(Win(folder), list.acl), ERROR_SUCCESS);
  {
    AsUser bob("bob");
    EXPECT_FALSE(CanCreateFile(Win(folder + "/sub/x.txt")));
  }
  AsUser carol("carol");
  EXPECT_TRUE(CanCreateFile(Win(folder + "/sub/x.txt")));
}

TEST_F(NamedSecurityTest, Windows2000PassesInheritableEntriesIntoTheFolder) {
  UseVersion("2 5 0");
  Acl carolReads({Entry("carol", GENERIC_READ, SET_ACCESS, NO_INHERITANCE)});
  // inner.txt gets a list of its own before the folder's list is set, which shows how the two
  // combine.
  ASSERT_EQ(SetFileList(Win(folder + "/sub/deeper/inner.txt"), carolReads.acl), ERROR_SUCCESS);
  ASSERT_EQ(SetFileList(Win(folder), everyoneFull.acl), ERROR_SUCCESS);
  // Folders get rwx for others and a default list at every depth, while files get only rw.
  EXPECT_EQ(OtherBits(folder), 07u);
  EXPECT_TRUE(HasDefaultList(folder));
  EXPECT_EQ(OtherBits(folder + "/sub/deeper"), 07u);
  EXPECT_TRUE(HasDefaultList(folder + "/sub/deeper"));
  EXPECT_EQ(OtherBits(folder + "/file.txt"), 06u); // data files do not become programs
  EXPECT_EQ(OtherBits(folder + "/sub/deeper/inner.txt"), 06u);
  // An object with a list of its own keeps it and takes the inherited entry.
  ql::AccessList expected = {{"carol", GENERIC_READ, false, 0}, {"EVERYONE", GENERIC_ALL, false, 0}};
  EXPECT_EQ(ql::OwnFileAccess(folder + "/sub/deeper/inner.txt"), expected);
}

// POSIX stops at the first class that names a user: the owning group and
// a named group that get less than every user would lock their members out.
TEST_F(NamedSecurityTest, GroupsOnTheHostGetWhatEveryUserGets) {
  UseVersion("2 5 0");
  const gid_t owning = 1, named = 4; // daemon and adm, on every Debian machine
  // Group 1 owns the folder and the file, and mode 0750 by itself would give that group r-x and
  // other users nothing.
  ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), owning), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
  ASSERT_EQ(::chown((folder + "/file.txt").c_str(), ::geteuid(), owning), 0);
  // adm is given only read, which is less than Everyone's full access.
  Acl list({Entry("Everyone", GENERIC_ALL, SET_ACCESS), Entry("adm", GENERIC_READ, SET_ACCESS)});
  ASSERT_EQ(SetFileList(Win(folder), list.acl), ERROR_SUCCESS);
  struct Case {
    std::string path;
    acl_type_t type;
    const char *every;
  } cases[] = {{folder, ACL_TYPE_ACCESS, "rwx"},
               {folder, ACL_TYPE_DEFAULT, "rwx"},
               {folder + "/file.txt", ACL_TYPE_ACCESS, "rw"}};
  // Each class, including the mask that limits named entries, must equal what every user gets: rwx
  // on the folder's access and default lists, and rw on the file.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path + (c.type == ACL_TYPE_DEFAULT ? " (default list)" : ""));
    EXPECT_EQ(HostEntry(c.path, c.type, ACL_OTHER), c.every);
    EXPECT_EQ(HostEntry(c.path, c.type, ACL_USER_OBJ), c.every);
    EXPECT_EQ(HostEntry(c.path, c.type, ACL_GROUP_OBJ), c.every);
    EXPECT_EQ(HostEntry(c.path, c.type, ACL_GROUP, &named), c.every);
    EXPECT_EQ(HostEntry(c.path, c.type, ACL_MASK), c.every);
  }
}

TEST_F(NamedSecurityTest, NT4SetsTheFolderAlone) {
  UseVersion("2 4 0");
  // Only the folder's own bits and default list change; the file and sub keep the bits they were
  // made with.
  ASSERT_EQ(SetFileList(Win(folder), everyoneFull.acl), ERROR_SUCCESS);
  EXPECT_EQ(OtherBits(folder), 07u);
  EXPECT_TRUE(HasDefaultList(folder));
  EXPECT_EQ(OtherBits(folder + "/file.txt"), 04u);
  EXPECT_EQ(OtherBits(folder + "/sub"), 05u);
  // The file has no list of its own afterwards.
  EXPECT_FALSE(ql::OwnFileAccess(folder + "/file.txt"));
  // What is made inside afterwards inherits the default entries on the host.
  std::ofstream(folder + "/later.txt") << "x";
  // Masking with 06 lets only the read and write bits decide the check.
  EXPECT_EQ(OtherBits(folder + "/later.txt") & 06, 06u);
}

TEST_F(NamedSecurityTest, FilesNeedAnOwnerOrAnAdministratorAndAnExistingPath) {
  {
    AsUser bob("bob"); // neither the host's owner nor an administrator
    EXPECT_EQ(SetFileList(Win(folder + "/file.txt"), everyoneFull.acl), DWORD(ERROR_ACCESS_DENIED));
  }
  // A path that does not exist gives ERROR_FILE_NOT_FOUND, and SE_PRINTER is refused with
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(SetFileList(Win(folder + "/missing.txt"), everyoneFull.acl), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(SetNamedSecurityInfoA(const_cast<LPSTR>(Win(folder).c_str()), SE_PRINTER,
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr, everyoneFull.acl,
                                  nullptr),
            DWORD(ERROR_INVALID_PARAMETER));
  // With this version text the call is refused as not implemented, whatever the list.
  UseVersion("1 4 10");
  EXPECT_EQ(SetFileList(Win(folder), everyoneFull.acl), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
}
