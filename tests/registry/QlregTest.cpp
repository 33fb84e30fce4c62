/*
 * Runs the registry tool as a child process and checks its exit status, its output and the store
 * it leaves behind. Qlreg passes the arguments straight to execv and feeds stdin, so tests control
 * every byte the tool sees. ReadValue then reads the result through the registry API, bypassing
 * the tool. Each test gets a fresh TempMachine, and TearDown clears QL_USER so that a user switch
 * cannot leak into the next test.
 */
#include "platform/registry/WinRegistry.h"
#include "tests/support/TempMachine.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Reads until end of file or an error, then closes the descriptor. The result holds every byte the
// child wrote to that pipe.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, size_t(n));
  close(fd);
  return text;
}

// Runs qlreg with exactly these arguments (no shell between), feeding input.
ToolRun Qlreg(std::vector<std::string> args, const std::string &input = "") {
  // Each pair is a pipe for the child's stdin, stdout and stderr, with element 0 the read end and
  // 1 the write end.
  int in[2], out[2], err[2];
  EXPECT_EQ(pipe(in) | pipe(out) | pipe(err), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child closes all six original descriptors after dup2. Otherwise a copy of a write end
    // would stay open, and neither side would ever see end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      close(fd);
    std::vector<char *> argv{const_cast<char *>(QLREG_PATH)};
    for (auto &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(QLREG_PATH, argv.data());
    // This line runs only if execv failed; 127 tells that apart from the tool's own 0 and 1
    // statuses.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  (void)!write(in[1], input.data(), input.size());
  // Closing the write end gives the tool end of file on stdin. A prompt waiting for an answer
  // therefore ends instead of hanging.
  close(in[1]);
  ToolRun run;
  run.out = Drain(out[0]);
  run.err = Drain(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal reports -1, which matches no expected status.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string ReadValue(const char *name, DWORD &type) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2", 0, KEY_READ, &key))
    return "<no key>";
  char buffer[256] = {};
  DWORD size = sizeof buffer;
  LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
  RegCloseKey(key);
  return r ? "<none>" : std::string(buffer, size);
}

// Uses the HKLM abbreviation and a case different from the stored path, so every use also
// exercises abbreviation and case folding.
const char *const kKey = "HKLM\\Software\\Orvane Software\\Brontal2";

class QlregTest : public ::testing::Test {
protected:
  void TearDown() override { unsetenv("QL_USER"); }
  TempMachine machine;
};

TEST_F(QlregTest, SetsTheProductKeyAsTheRegToolDoes) {
  // The quoted "Z:\opt\quenlith\\" of the documented command reaches the
  // tool with two backslashes when no shell undoes them; it means one.
  ToolRun add =
      Qlreg({"add", kKey, "/v", "Root", "/t", "REG_SZ", "/d", "Z:\\opt\\quenlith\\\\", "/f"});
  // Streaming add.err means a failure message shows up in the test output.
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(add.out, "The operation completed successfully.\n");
  DWORD type = 0;
  // The 16 characters of the path plus the terminating NUL give 17 bytes: the doubled trailing
  // backslash was stored as one.
  EXPECT_EQ(ReadValue("Root", type), std::string("Z:\\opt\\quenlith\\\0", 17));
  EXPECT_EQ(type, REG_SZ);
  // Without /t the value is stored as REG_SZ. A single trailing backslash gives the same 17 bytes
  // as the doubled one.
  EXPECT_EQ(Qlreg({"add", kKey, "/v", "Root", "/d", "Z:\\opt\\quenlith\\", "/f"}).status, 0);
  EXPECT_EQ(ReadValue("Root", type), std::string("Z:\\opt\\quenlith\\\0", 17));

  EXPECT_EQ(Qlreg({"add", kKey, "/v", "Name", "/t", "REG_DWORD", "/d", "7", "/f"}).status, 0);
  std::string name = ReadValue("Name", type);
  EXPECT_EQ(type, REG_DWORD);
  // The decimal 7 is stored as a little-endian DWORD: 07 00 00 00.
  EXPECT_EQ(name, std::string("\x07\0\0\0", 4));
  EXPECT_EQ(Qlreg({"add", kKey, "/v", "App", "/t", "REG_EXPAND_SZ", "/d", "%X%", "/f"}).status, 0);
  ReadValue("App", type);
  EXPECT_EQ(type, REG_EXPAND_SZ);
  ToolRun bad = Qlreg({"add", kKey, "/v", "N", "/t", "REG_DWORD", "/d", "seven", "/f"});
  EXPECT_EQ(bad.status, 1);

  // The key path is looked up ignoring case but printed in its stored case. The value name is
  // printed as it was asked for, with four-space separators.
  ToolRun query = Qlreg({"query", "HKLM\\SOFTWARE\\orvane software\\BRONTAL2", "/v", "root"});
  EXPECT_EQ(query.status, 0);
  EXPECT_EQ(query.out, "\nHKEY_LOCAL_MACHINE\\Software\\Orvane Software\\Brontal2\n"
                       "    root    REG_SZ    Z:\\opt\\quenlith\\\n\n");
  ToolRun all = Qlreg({"query", kKey});
  EXPECT_NE(all.out.find("    Name    REG_DWORD    0x7\n"), std::string::npos) << all.out;
  ToolRun missing = Qlreg({"query", kKey, "/v", "WebSite"});
  EXPECT_EQ(missing.status, 1);
  // A missing value fails with status 1 and the message on stderr, not stdout.
  EXPECT_NE(missing.err.find("unable to find"), std::string::npos);
}

TEST_F(QlregTest, AsksBeforeOverwritingAndDeletes) {
  Qlreg({"add", kKey, "/v", "Name", "/d", "First", "/f"});
  // Without /f the tool prompts on stdout and reads the answer from stdin. "n" leaves the value as
  // it was, and "yes" below accepts the overwrite.
  ToolRun refused = Qlreg({"add", kKey, "/v", "Name", "/d", "Second"}, "n\n");
  EXPECT_NE(refused.out.find("Value Name exists, overwrite(Yes/No)?"), std::string::npos);
  DWORD type = 0;
  EXPECT_EQ(ReadValue("Name", type), std::string("First\0", 6));
  Qlreg({"add", kKey, "/v", "Name", "/d", "Second"}, "yes\n");
  EXPECT_EQ(ReadValue("Name", type), std::string("Second\0", 7));
  EXPECT_EQ(Qlreg({"delete", kKey, "/v", "Name", "/f"}).status, 0);
  EXPECT_EQ(ReadValue("Name", type), "<none>");
  // Deleting a value that is already gone fails with status 1.
  EXPECT_EQ(Qlreg({"delete", kKey, "/v", "Name", "/f"}).status, 1);
  EXPECT_EQ(Qlreg({"delete", "HKLM\\Software\\Orvane Software", "/f"}).status, 0);
  // Deleting the parent key removed its whole subtree, including the key that held Root.
  EXPECT_EQ(ReadValue("Root", type), "<no key>");
  // An unknown root name is refused with status 1.
  EXPECT_EQ(Qlreg({"delete", "HKXX\\Software", "/f"}).status, 1);
}

TEST_F(QlregTest, ExportAndImportRoundTrip) {
  Qlreg({"add", kKey, "/v", "Root", "/d", "C:\\Product\\", "/f"});
  // The tool reads the two characters backslash and 0 as the separator. The stored value is "a",
  // "b" and the closing empty string, 5 bytes in all.
  Qlreg({"add", std::string(kKey) + "\\Sub", "/v", "List", "/t", "REG_MULTI_SZ", "/d", "a\\0b",
         "/f"});
  std::string file = machine.scratch() + "/product.reg";
  ASSERT_EQ(Qlreg({"export", kKey, file}).status, 0);
  // The key is deleted after the export, so only the import can bring Root and the Sub subkey
  // back.
  ASSERT_EQ(Qlreg({"delete", kKey, "/f"}).status, 0);
  ToolRun import = Qlreg({"import", file});
  ASSERT_EQ(import.status, 0) << import.err;
  DWORD type = 0;
  EXPECT_EQ(ReadValue("Root", type), std::string("C:\\Product\\\0", 12));
  HKEY sub = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane Software\\Brontal2\\Sub", 0,
                          KEY_READ, &sub),
            ERROR_SUCCESS);
  char data[16];
  DWORD size = sizeof data;
  ASSERT_EQ(RegQueryValueExA(sub, "List", nullptr, &type, reinterpret_cast<BYTE *>(data), &size),
            ERROR_SUCCESS);
  RegCloseKey(sub);
  EXPECT_EQ(type, REG_MULTI_SZ);
  EXPECT_EQ(std::string(data, size), std::string("a\0b\0\0", 5));
}

TEST_F(QlregTest, ImportRefusesFilesThatAreNoRegistryFiles) {
  const std::string file = machine.scratch() + "/in.reg";
  const std::string values = "\r\n[HKEY_LOCAL_MACHINE\\Software\\Orvane Software\\Brontal2]\r\n"
                             "\"Name\"=\"Web Printer\"\r\n";
  struct Case {
    std::string text;
    bool imports;
  };
  const Case cases[] = {
      {"", false},
      {"garbage\n[HKEY_LOCAL_MACHINE\\Soft", false},
      {values, false}, // values without a header
      {"Windows Registry Editor Version 5.00\r\n" + values, true},
      {"\xEF\xBB\xBFREGEDIT4\r\n" + values, true},
      {"QUENLITH REGISTRY 1\n" + values, true},
  };
  for (const Case &c : cases) {
    // The key is removed before each case, so a passing check sees only what this case imported.
    Qlreg({"delete", kKey, "/f"});
    FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(c.text.data(), 1, c.text.size(), f);
    std::fclose(f);
    ToolRun run = Qlreg({"import", file});
    DWORD type = 0;
    if (c.imports) {
      EXPECT_EQ(run.status, 0) << c.text << run.err;
      EXPECT_EQ(ReadValue("Name", type), std::string("Web Printer\0", 12)) << c.text;
    } else {
      EXPECT_EQ(run.status, 1) << c.text;
      // Every refused file gives this exact stderr text and changes nothing.
      EXPECT_EQ(run.err, "ERROR: The specified file is not a registry file. You can import only "
                         "registry files.\n")
          << c.text;
      EXPECT_EQ(ReadValue("Name", type), "<no key>") << c.text;
    }
  }
}

// A registry script's long binary value goes on over lines ending in a
// backslash; a script with a line that is none of the forms imports nothing.
TEST_F(QlregTest, ImportReadsContinuedLinesAndRefusesLinesItCannotRead) {
  const std::string file = machine.scratch() + "/in.reg";
  const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Orvane Software\\Brontal2]\r\n";
  auto write = [&](const std::string &text) {
    FILE *f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  // The first line of the value ends in a backslash, and the indented next line continues its hex
  // list: 01,02 and 03,04 give four bytes of REG_BINARY.
  write(head + "\"Bin\"=hex:01,02,\\\r\n  03,04\r\n");
  ASSERT_EQ(Qlreg({"import", file}).status, 0);
  DWORD type = 0;
  EXPECT_EQ(ReadValue("Bin", type), std::string("\x01\x02\x03\x04", 4));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  Qlreg({"delete", kKey, "/f"});
  write(head + "\"Name\"=\"Web Printer\"\r\n\"Broken\"=nonsense\r\n");
  ToolRun run = Qlreg({"import", file});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "ERROR: " + file + ": line 5: a value that does not read; nothing was imported.\n");
  // Name came before the broken line, yet it is absent too: the whole file must read before
  // anything is written.
  EXPECT_EQ(ReadValue("Name", type), "<no key>");
}

// Every operation on a damaged store says so, with the file and the line.
TEST_F(QlregTest, ADamagedStoreIsReportedAndLeftAsItIs) {
  ASSERT_EQ(Qlreg({"add", kKey, "/v", "Root", "/d", "C:\\Product\\", "/f"}).status, 0);
  const std::string store = machine.file("registry.txt");
  FILE *f = std::fopen(store.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  // Appending a line the store cannot read damages the store without touching the earlier entries.
  std::fputs("garbage\n", f);
  std::fclose(f);
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"query", kKey},
        std::vector<std::string>{"add", "HKCU\\Other", "/v", "x", "/d", "1", "/f"}}) {
    ToolRun run = Qlreg(args);
    EXPECT_EQ(run.status, 1);
    // rfind with position 0 matches only at the start, so this checks the message's prefix; the
    // line number after it is left free.
    EXPECT_EQ(run.err.rfind(
                  "ERROR: The configuration registry database is corrupt (" + store + ": line ", 0),
              0u)
        << run.err;
  }
}

TEST_F(QlregTest, AnOrdinaryUserMayNotChangeTheMachine) {
  // Because Qlreg forks, the child tool inherits this variable.
  setenv("QL_USER", "alice", 1); // inherited by the tool
  ToolRun denied = Qlreg({"add", kKey, "/v", "Root", "/d", "C:\\", "/f"});
  EXPECT_EQ(denied.status, 1);
  EXPECT_EQ(denied.err, "ERROR: Access is denied.\n");
  EXPECT_EQ(Qlreg({"add", "HKCU\\Software\\Mine", "/v", "x", "/d", "1", "/f"}).status, 0);
  ToolRun query = Qlreg({"query", "HKCU\\Software\\Mine"});
  // A user's HKCU key stays writable, and the tool queries it back under its full root name.
  EXPECT_EQ(query.out, "\nHKEY_CURRENT_USER\\Software\\Mine\n    x    REG_SZ    1\n\n");
}

} // namespace
