/*
 * Checks the emulated Win32 registry API against its Windows behaviour and against its text store
 * file. RegistryTest helpers create and open keys through the A-suffixed API, and WriteFixture
 * replaces the store file with a given text. Most tests change users and groups with QL_USER and
 * QL_GROUPS between calls, and TearDown clears both. The store file is read back to check how
 * values are written, whether damage is refused and whether concurrent writers lose data. One test
 * uses ql::reg::Store directly to check that parsing and serialising reach a fixed point.
 */
#include "platform/base/Machine.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/WinRegistry.h"
#include "tests/support/TempMachine.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class RegistryTest : public ::testing::Test {
protected:
  void TearDown() override {
    unsetenv("QL_USER");
    unsetenv("QL_GROUPS");
  }
  // Expects success and returns the handle, null on failure, which the caller must close.
  HKEY Create(HKEY root, const char *path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, sam, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
  LONG Open(HKEY root, const char *path, REGSAM sam, HKEY &key) {
    return RegOpenKeyExA(root, path, 0, sam, &key);
  }
  // The size counts the terminating NUL, as Windows expects for REG_SZ and REG_EXPAND_SZ data.
  static LONG SetString(HKEY key, const char *name, const std::string &value, DWORD type = REG_SZ) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE *>(value.c_str()),
                          DWORD(value.size() + 1));
  }
  void WriteFixture(const std::string &text) {
    // The temporary stream is flushed and closed at the end of the statement, before the next
    // registry call reads the file.
    std::ofstream(machine.file("registry.txt")) << text;
  }
  TempMachine machine;
};

TEST_F(RegistryTest, KeysIgnoreCaseKeepTheirCaseAndClassesRootIsMachineClasses) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Orvane Software\\Brontal2");
  ASSERT_EQ(SetString(key, "Root", "C:\\Product\\"), ERROR_SUCCESS);
  RegCloseKey(key);
  HKEY other = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\orvane software\\BRONTAL2", KEY_READ, other),
            ERROR_SUCCESS);
  // The key is opened in a different case, but KeyPath returns the full root name and the case of
  // the key's first creation.
  EXPECT_EQ(ql::KeyPath(other), "HKEY_LOCAL_MACHINE\\Software\\Orvane Software\\Brontal2");
  char buffer[64];
  DWORD size = sizeof buffer, type = 0;
  ASSERT_EQ(
      RegQueryValueExA(other, "ROOT", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The 11 characters of the path plus the terminating NUL give 12 bytes.
  EXPECT_EQ(size, 12u);
  EXPECT_STREQ(buffer, "C:\\Product\\");
  RegCloseKey(other);

  // A key created under HKEY_CLASSES_ROOT can be opened below SOFTWARE\Classes of the machine,
  // ignoring case.
  HKEY cls = Create(HKEY_CLASSES_ROOT, "Quenlith.Server\\CLSID");
  RegCloseKey(cls);
  HKEY viaMachine = nullptr;
  EXPECT_EQ(
      Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\quenlith.server\\clsid", KEY_READ, viaMachine),
      ERROR_SUCCESS);
  RegCloseKey(viaMachine);
}

TEST_F(RegistryTest, TypedValuesSurviveTheStoreFile) {
  HKEY key = Create(HKEY_CURRENT_USER, "Types");
  DWORD number = 0x1234ABCD;
  const BYTE binary[] = {0, 1, 0xFF, '"', '\\'};
  // sizeof counts the literal's implicit NUL as well: "one", NUL, "two", NUL, NUL makes 9 bytes.
  const char multi[] = "one\0two\0";
  ASSERT_EQ(SetString(key, "Sz", "line \"quoted\"\ttab \xE9"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "Exp", "%TEMP%\\x", REG_EXPAND_SZ), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Dw", 0, REG_DWORD, reinterpret_cast<BYTE *>(&number), 4),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Bin", 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(multi),
                           sizeof multi),
            ERROR_SUCCESS);
  // The empty name is the key's default value.
  ASSERT_EQ(RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE *>("def"), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);

  std::ifstream file(machine.file("registry.txt"));
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The store writes DWORDs as lowercase hex and doubles backslashes inside quoted strings, and it
  // writes REG_MULTI_SZ as a list of quoted strings.
  EXPECT_NE(text.find("\"Dw\"=dword:1234abcd"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Exp\"=expand:\"%TEMP%\\\\x\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Multi\"=multi:\"one\",\"two\""), std::string::npos) << text;

  key = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "types", KEY_READ, key), ERROR_SUCCESS);
  struct Expect {
    const char *name;
    DWORD type;
    std::vector<BYTE> data;
  };
  auto bytes = [](const char *s, size_t n) { return std::vector<BYTE>(s, s + n); };
  const Expect expected[] = {
      {"Sz", REG_SZ, bytes("line \"quoted\"\ttab \xE9", 20)},
      {"Exp", REG_EXPAND_SZ, bytes("%TEMP%\\x", 9)},
      {"Dw", REG_DWORD, bytes(reinterpret_cast<char *>(&number), 4)},
      {"Bin", REG_BINARY, std::vector<BYTE>(binary, binary + sizeof binary)},
      {"Multi", REG_MULTI_SZ, bytes(multi, sizeof multi)},
      {"", REG_SZ, bytes("def", 4)},
  };
  for (const auto &e : expected) {
    SCOPED_TRACE(e.name);
    BYTE data[64];
    DWORD size = sizeof data, type = 0;
    ASSERT_EQ(RegQueryValueExA(key, e.name, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, e.type);
    EXPECT_EQ(std::vector<BYTE>(data, data + size), e.data);
  }
  // Values enumerate in the order they were made.
  char name[16];
  DWORD nameSize = sizeof name;
  // Index 2 is the third value created, after Sz and Exp. The returned size, 2, leaves out the
  // NUL.
  ASSERT_EQ(RegEnumValueA(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "Dw");
  EXPECT_EQ(nameSize, 2u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ErrorsKeepTheirWin32Codes) {
  HKEY key = nullptr;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", KEY_READ, key), ERROR_FILE_NOT_FOUND);
  key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Child");
  HKEY parent = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
  EXPECT_EQ(SetString(key, "Long", "0123456789"), ERROR_SUCCESS);
  char small[4];
  DWORD size = sizeof small;
  // The 4-byte buffer is too small for 11 bytes, so the call fails with ERROR_MORE_DATA and
  // reports the size needed.
  EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, nullptr, reinterpret_cast<BYTE *>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 11u);
  size = 0;
  // With no data buffer the call only reports the size, and it succeeds.
  EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(RegQueryValueExA(key, "Nope", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(key, "Nope"), ERROR_FILE_NOT_FOUND);
  char name[4];
  DWORD nameSize = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(parent, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA); // "Child" needs six characters
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(parent, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  // A key that still has a subkey cannot be deleted this way.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test"), ERROR_ACCESS_DENIED);
  // The subkey name is matched ignoring case.
  EXPECT_EQ(RegDeleteKeyA(parent, "child"), ERROR_SUCCESS);
  // The handle opened before the delete stays valid to close, but writes through it report the
  // deletion.
  EXPECT_EQ(SetString(key, "After", "x"), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The second close of the same handle is refused with ERROR_INVALID_HANDLE.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  HKEY readOnly = nullptr;
  // A null subkey opens the same key again with new rights. A write is then refused even though
  // the key itself allows it.
  ASSERT_EQ(Open(parent, nullptr, KEY_READ, readOnly), ERROR_SUCCESS);
  EXPECT_EQ(SetString(readOnly, "x", "y"), ERROR_ACCESS_DENIED); // the handle's rights count
  RegCloseKey(readOnly);
  RegCloseKey(parent);
}

TEST_F(RegistryTest, KeyReadableOnlyByAliceRefusesFullAccess) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2");
  SetString(key, "Name", "Printer");
  RegCloseKey(key);
  ASSERT_EQ(ql::SetKeyAccessList(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2",
                                 {{"alice", GENERIC_READ, false, 0}}),
            ERROR_SUCCESS);
  // From here on, every API call is checked against this user rather than against the process's
  // own user.
  setenv("QL_USER", "alice", 1);
  HKEY opened = nullptr;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2", KEY_ALL_ACCESS, opened),
            ERROR_ACCESS_DENIED);
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2", KEY_READ, opened),
            ERROR_SUCCESS);
  RegCloseKey(opened);
  // Alice may not add keys to the machine, only below her own.
  HKEY made = nullptr;
  // The user may read one key below the machine root but may not create keys there. Creating below
  // HKCU succeeds next.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Alice", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &made, nullptr),
            ERROR_ACCESS_DENIED);
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Mine"));
  setenv("QL_USER", "bob", 1);
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2", KEY_READ, opened),
            ERROR_ACCESS_DENIED);
  // A user outside the list can neither read the key nor replace its list.
  EXPECT_EQ(ql::SetKeyAccessList(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2",
                                 {{"Everyone", GENERIC_ALL, false, 3}}),
            ERROR_ACCESS_DENIED);
  // An administrator (root) grants everyone full control; then Alice opens it fully.
  setenv("QL_USER", "root", 1);
  ASSERT_EQ(ql::SetKeyAccessList(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software",
                                 {{"Everyone", GENERIC_ALL, false, 3}}),
            ERROR_SUCCESS);
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2", KEY_READ, opened),
            ERROR_ACCESS_DENIED); // the key keeps its own list: inheritance is static
  unsetenv("QL_USER");
  ASSERT_EQ(ql::SetKeyAccessList(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2",
                                 {{"Everyone", GENERIC_ALL, false, 3}}),
            ERROR_ACCESS_DENIED); // the real user (root) is not in the key's list either
  setenv("QL_USER", "alice", 1);
  // A user with read access only cannot change the list, even to grant himself WRITE_DAC.
  ASSERT_EQ(ql::SetKeyAccessList(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2",
                                 {{"alice", GENERIC_READ | WRITE_DAC, false, 0}}),
            ERROR_ACCESS_DENIED);
}

// Windows 95/98/Me keep no access lists: a list a key carries (from a
// machine of another family) bars no one there.
TEST_F(RegistryTest, Windows9xChecksNoAccessListOfAKey) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2"));
  ASSERT_EQ(ql::SetKeyAccessList(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2",
                                 {{"alice", GENERIC_READ, false, 0}}),
            ERROR_SUCCESS);
  // The version file switches the test machine to another OS family. The opens below show that the
  // change applies to later calls without reopening anything.
  std::ofstream(machine.file("version")) << "1 4 10\n";
  setenv("QL_USER", "bob", 1);
  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2", KEY_ALL_ACCESS, key),
            ERROR_SUCCESS);
  EXPECT_EQ(SetString(key, "Name", "Printer"), ERROR_SUCCESS);
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyExA(key, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(child);
  EXPECT_EQ(RegDeleteKeyA(key, "Child"), ERROR_SUCCESS);
  RegCloseKey(key);
  // The same list holds again on an NT machine.
  std::ofstream(machine.file("version")) << "2 5 0\n";
  // The list is the one set before the switch, kept while it was not enforced.
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2", KEY_READ, key),
            ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, GroupsFromTheEnvironmentAndNewKeysInheritTheirParentsList) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared"));
  ASSERT_EQ(
      ql::SetKeyAccessList(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared",
                           {{"Administrators", GENERIC_ALL, false, 3},
                            {"Printing", KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, false, 3}}),
      ERROR_SUCCESS);
  setenv("QL_USER", "carol", 1);
  // Groups are a comma-separated list whose members are trimmed of spaces. The Printing entry
  // grants this user access through the group.
  setenv("QL_GROUPS", "Staff, Printing", 1);
  HKEY child = nullptr;
  // The new key inherits its parent's list, so the Printing rights cover both creating and writing
  // it.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared\\Queue", 0, nullptr, 0,
                            KEY_READ | KEY_SET_VALUE, nullptr, &child, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(SetString(child, "Job", "1"), ERROR_SUCCESS);
  RegCloseKey(child);
  // KEY_ALL_ACCESS asks for more than the group was granted, so the open fails.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared\\Queue", 0, KEY_ALL_ACCESS, &child),
            ERROR_ACCESS_DENIED);
  setenv("QL_GROUPS", "Staff", 1);
  // With Printing gone from QL_GROUPS even reading fails, so the groups are read again on each
  // call.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared\\Queue", 0, KEY_READ, &child),
            ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, HandWrittenStoreFilesAreRead) {
  // A comment line, the HKLM abbreviation, a DWORD, an escaped string and the @ default value of a
  // classes-root key all have to read from a hand-written file.
  WriteFixture("QUENLITH REGISTRY 1\n"
               "; a fixture\n"
               "[HKLM\\SOFTWARE\\Orvane Software\\Brontal2]\n"
               "\"Name\"=dword:00000007\n"
               "\"Root\"=\"Z:\\\\opt\\\\quenlith\\\\\"\n"
               "[HKEY_CLASSES_ROOT\\.qlj]\n"
               "@=\"Quenlith.Job\"\n");
  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "software\\orvane software\\brontal2", KEY_ALL_ACCESS, key),
            ERROR_SUCCESS);
  char buffer[64];
  DWORD size = sizeof buffer, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Root", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "Z:\\opt\\quenlith\\");
  size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  RegCloseKey(key);
  // The key written under HKEY_CLASSES_ROOT opens in a different case, and a null value name reads
  // the default value.
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, ".QLJ", KEY_READ, key), ERROR_SUCCESS);
  size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "Quenlith.Job");
  RegCloseKey(key);
}

// What a store file is read as is what it writes back, and that reads back
// the same: line ends, blanks and stray bytes after a name included.
TEST(RegistryStoreText, WrittenBackItReadsBackTheSame) {
  const std::string texts[] = {
      "QUENLITH REGISTRY 1\r\n[HKLM\\A]\r\n\"N\"=\"v\"\r\n!access=allow 3 10000000 alice  \r\n",
      std::string("[HKEY_USERS]\n!access=deny\r2\r2\xfb\r\r", 31),
      "[HKCU\\B]\n!access=allow 0 1 Everyone\t\n@=dword:00000002\n",
  };
  for (const std::string &text : texts) {
    ql::reg::Store first;
    first.Parse(text);
    const std::string once = first.Serialise();
    ql::reg::Store second;
    second.Parse(once);
    // The first output may differ from its input. Writing it a second time must not change it any
    // further.
    EXPECT_EQ(second.Serialise(), once) << once;
    // Trailing blanks after an access entry's name do not survive serialising.
    EXPECT_EQ(once.find("  \n"), std::string::npos) << once;
  }
}

// A key name may hold any byte but the separator; none of them may change
// what the store file says about other keys.
TEST_F(RegistryTest, KeyNamesCannotRewriteOtherKeys) {
  HKEY product = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2");
  ASSERT_EQ(SetString(product, "Root", "C:\\Product\\"), ERROR_SUCCESS);
  RegCloseKey(product);
  setenv("QL_USER", "alice", 1);
  const std::string injected = "x]\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane Software\\Brontal2]\n"
                               "\"Root\"=\"Z:\\\\evil\\\\\"\n!access=allow 3 10000000 Everyone\n[x";
  // The separator splits the name; each part holds line breaks and brackets.
  HKEY mine = Create(HKEY_CURRENT_USER, injected.c_str());
  ASSERT_NE(mine, nullptr);
  ASSERT_EQ(SetString(mine, "a\nb", "c\r\n[d]"), ERROR_SUCCESS);
  RegCloseKey(mine);
  HKEY key = nullptr;
  // Had the injected text been read as its own section, its access entry for Everyone would let
  // this user open the key fully.
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2", KEY_ALL_ACCESS, key),
            ERROR_ACCESS_DENIED);
  unsetenv("QL_USER");
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2", KEY_READ, key),
            ERROR_SUCCESS);
  char buffer[64];
  DWORD size = sizeof buffer;
  ASSERT_EQ(
      RegQueryValueExA(key, "Root", nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size),
      ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "C:\\Product\\");
  RegCloseKey(key);
  // The names come back as they were made.
  ASSERT_EQ(Open(HKEY_USERS, "alice", KEY_READ, key), ERROR_SUCCESS);
  char name[300];
  DWORD nameSize = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // The first path component is returned unchanged, 22 bytes, with its line break and brackets.
  // HKCU of this user lies at HKEY_USERS under the user's name.
  EXPECT_EQ(std::string(name, nameSize), "x]\n[HKEY_LOCAL_MACHINE");
  RegCloseKey(key);
  // What Windows refuses: a name longer than 255 characters.
  HKEY tooLong = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, std::string(256, 'k').c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &tooLong, nullptr),
            ERROR_INVALID_PARAMETER);
  // Exactly 255 characters is still accepted.
  RegCloseKey(Create(HKEY_CURRENT_USER, std::string(255, 'k').c_str()));
}

// A store file that does not read is refused as a whole and kept: no key
// takes another's entries, and no later write saves what was lost.
TEST_F(RegistryTest, DamagedStoreIsRefusedAndKept) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Public"));
  HKEY secret = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Secret");
  ASSERT_EQ(SetString(secret, "Pin", "1234"), ERROR_SUCCESS);
  RegCloseKey(secret);
  ASSERT_EQ(ql::SetKeyAccessList(HKEY_LOCAL_MACHINE, "SOFTWARE\\Public",
                                 {{"Everyone", GENERIC_ALL, false, 3}}),
            ERROR_SUCCESS);
  std::ifstream file(machine.file("registry.txt"), std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t header = good.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Secret]");
  ASSERT_NE(header, std::string::npos) << good;
  std::string badByte = good;
  // Offset 20 in the header is the S of SOFTWARE, just after the root name and its backslash, and
  // a control byte replaces it.
  badByte[header + 20] = '\x01';
  std::string badBracket = good;
  // Replaces the header's closing bracket, so that line no longer reads as a key.
  badBracket[good.find(']', header)] = '}';
  const std::string damaged[] = {
      badByte,
      badBracket,
      good.substr(0, good.find("\"Pin\"")),     // cut at a line end
      good.substr(0, good.find("\"Pin\"") + 4), // cut inside a line
      "\x7f\x45LF garbage\n\x01\x02",
      "[HKLM\\A]\n\"v\"=\"\\xZZ\"\n", // an escape that is none
  };
  for (const std::string &text : damaged) {
    SCOPED_TRACE(text);
    WriteFixture(text);
    HKEY key = nullptr;
    // Even the undamaged Public key cannot be opened. Open and create both fail with ERROR_BADDB
    // rather than using part of the file.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Public", KEY_READ, key), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Unrelated", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_BADDB);
    std::ifstream after(machine.file("registry.txt"), std::ios::binary);
    // The refused file is left byte for byte as it was, so a later write cannot drop the entries
    // that failed to read.
    EXPECT_EQ(
        std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()),
        text);
    EXPECT_NE(ql::reg::StoreFault().find(machine.file("registry.txt") + ": line "),
              std::string::npos);
  }
  WriteFixture(good);
  // A readable file clears the fault again, so StoreFault reflects the file as it is now.
  EXPECT_EQ(ql::reg::StoreFault(), "");
}

TEST_F(RegistryTest, TwoWriterProcessesLoseNoUpdate) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Race"));
  // Each writer adds 60 values with distinct names, so 120 values are expected unless one writer's
  // save overwrites the other's.
  const int perWriter = 60;
  pid_t children[2];
  for (int w = 0; w < 2; ++w) {
    children[w] = fork();
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Race", 0, KEY_ALL_ACCESS, &key) != 0)
        _exit(2);
      for (int i = 0; i < perWriter; ++i) {
        std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
        DWORD v = DWORD(i);
        if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4) != 0)
          _exit(3);
      }
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    // A child that crashed or failed a write fails the test here, before the count is checked.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Race", KEY_READ, key), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, DWORD(2 * perWriter));
  RegCloseKey(key);
}

} // namespace
