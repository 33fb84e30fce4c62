/*
 * Drives ShellExecuteA against the scratch machine's HKEY_CLASSES_ROOT. SetUp writes a shell
 * script that records its arguments and working directory, and registers it as the printto command
 * of the .rec class; Recorded then waits for the script's output file. The tests check that a
 * verb's command runs the program directly with literal arguments, that failures return the
 * shell's error codes, that the default verb applies when none is given, that a new machine gets
 * metafile verbs that keep local changes, and that folders and URL schemes resolve through their
 * own classes.
 */
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"
#include "platform/shell/ShellApi.h"
#include "platform/vcl/Registry.h"
#include "tests/support/TempMachine.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace {

// ShellExecuteA returns its result code in an HINSTANCE; above 32 means success, 32 or below is an
// error code.
INT_PTR Code(HINSTANCE h) {
  return reinterpret_cast<INT_PTR>(h);
}

std::string ReadText(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes the key's default (unnamed) value, creating the key if needed; a failed ASSERT here ends
// only this helper, not the calling test.
void SetClassText(const std::string &key, const std::string &value) {
  TRegistry registry(KEY_ALL_ACCESS);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(registry.OpenKey(key, true)) << key;
  registry.WriteString("", value);
}

std::string ClassText(const std::string &key) {
  TRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_CLASSES_ROOT);
  return registry.OpenKeyReadOnly(key) ? registry.ReadString("") : std::string("<none>");
}

// A program that writes each argument it gets on a line of its own into
// the file that its first argument names, so a test sees the argv exactly.
struct ShellExecuteTest : ::testing::Test {
  TempMachine machine;
  std::string recorder = machine.scratch() + "/record";
  std::string log = machine.scratch() + "/args.txt";

  void SetUp() override {
    // The script writes to a .tmp file and renames it at the end, so the log appears whole and
    // Recorded never reads a half-written file; the pwd line records the working directory the
    // command ran in.
    std::ofstream(recorder) << "#!/bin/sh\nout=\"$1\"; shift\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
                               "pwd >> \"$out.tmp\"; mv \"$out.tmp\" \"$out\"\n";
    // Gives the owner execute permission so the script can be run as a program.
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    SetClassText(".rec", "recfile");
    // %1 receives the file and %2 the first of the parameters given to ShellExecuteA.
    SetClassText("recfile\\shell\\printto\\command",
                 "\"" + recorder + "\" \"" + log + "\" \"%1\" \"%2\"");
  }

  std::string Recorded() {
    // Polls up to 500 times at 10 ms, about five seconds; if the log never appears, the empty read
    // makes the caller's comparison fail.
    for (int i = 0; i < 500 && !std::filesystem::exists(log); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadText(log);
  }

  std::string MakeFile(const std::string &name) {
    std::ofstream(machine.scratch() + "/" + name) << "x";
    // The file is written at its host path but returned in Windows form, as the shell calls
    // expect.
    return ql::ToWindowsPath(machine.scratch() + "/" + name);
  }
};

} // namespace

TEST_F(ShellExecuteTest, VerbRunsTheClassCommandWithoutAShell) {
  // Shell syntax in the names reaches the program as plain text.
  const std::string file = MakeFile("a $(touch pwned) ; b.REC");
  // A quote and a semicolon that would end the argument and start a second command if the text
  // went through a shell.
  const std::string printer = "Printer \"; touch pwned2";
  // QuoteArgument keeps the printer name one parameter; the two empty parameters that follow are
  // not recorded, since %2 takes only the first.
  const std::string parameters = ql::QuoteArgument(printer) + " \"\" \"\"";
  EXPECT_GT(Code(ShellExecuteA(nullptr, "printto", file.c_str(), parameters.c_str(),
                               ql::ToWindowsPath(machine.scratch()).c_str(), SW_HIDE)),
            32);
  // Expected lines: the file in host form, the printer text unchanged, then the working directory,
  // which shows the directory argument became the program's current directory.
  EXPECT_EQ(Recorded(), ql::ToHostPath(file) + "\n" + printer + "\n" + machine.scratch() + "\n");
  // Either file would exist only if part of a name had been run as a shell command.
  EXPECT_FALSE(std::filesystem::exists(machine.scratch() + "/pwned"));
  EXPECT_FALSE(std::filesystem::exists(machine.scratch() + "/pwned2"));
}

TEST_F(ShellExecuteTest, FailuresGiveTheShellsCodes) {
  const std::string rec = MakeFile("b.rec");
  const std::string xyz = MakeFile("c.xyz");
  // The file is missing even though the .rec class has a printto verb.
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "printto", "C:\\missing\\x.rec", "", nullptr, SW_HIDE)),
            SE_ERR_FNF);
  // The .rec class has no print verb, so an existing file still gets no association.
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "print", rec.c_str(), "", nullptr, SW_HIDE)),
            SE_ERR_NOASSOC);
  // The .xyz extension has no class at all.
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "print", xyz.c_str(), "", nullptr, SW_HIDE)),
            SE_ERR_NOASSOC);
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "print", nullptr, "", nullptr, SW_HIDE)), SE_ERR_FNF);
  SetClassText("recfile\\shell\\print\\command", "\"/nonexistent/prog\" \"%1\"");
  // With a print verb registered but its program absent, the error is file-not-found rather than
  // no-association.
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "print", rec.c_str(), "", nullptr, SW_HIDE)), SE_ERR_FNF);
}

TEST_F(ShellExecuteTest, DefaultVerbAndOpenAreUsedWithoutAVerb) {
  const std::string rec = MakeFile("d.rec");
  // The default value of the shell key names the verb used when the caller gives none.
  SetClassText("recfile\\shell", "printto");
  EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, rec.c_str(), "P", nullptr, SW_SHOWNORMAL)), 32);
  // "P" arrives as %2, on its own line between the file and the working directory.
  EXPECT_NE(Recorded().find("\nP\n"), std::string::npos);
}

TEST_F(ShellExecuteTest, ANewMachinePrintsMetafilesThroughQlprint) {
  const std::string emf = MakeFile("e.emf");
  // Called only for its effect of setting up the metafile classes; the result is not checked.
  ShellExecuteA(nullptr, "printto", emf.c_str(), "\"Nowhere\"", nullptr, SW_HIDE);
  EXPECT_EQ(ClassText(".emf"), "emffile");
  // qlprint is not beside this program nor on PATH: its bare name, which the
  // error names; "--" keeps a file name starting with "-" a file.
  EXPECT_EQ(ClassText("emffile\\shell\\print\\command"), "qlprint -- \"%1\"");
  EXPECT_EQ(ClassText("emffile\\shell\\printto\\command"), "qlprint -P \"%2\" -- \"%1\"");
  // A machine that changed its verbs to another program keeps them.
  SetClassText("emffile\\shell\\print\\command", "mine \"%1\"");
  // A second call shows that the setup does not overwrite a verb already pointing at another
  // program.
  ShellExecuteA(nullptr, "print", emf.c_str(), "", nullptr, SW_HIDE);
  EXPECT_EQ(ClassText("emffile\\shell\\print\\command"), "mine \"%1\"");
  // The open commands are checked only where xdg-open is found, as they hold its quoted full path.
  if (!ql::FindProgram("xdg-open").empty()) {
    const std::string open = ql::QuoteArgument(ql::FindProgram("xdg-open")) + " \"%1\"";
    EXPECT_EQ(ClassText("Folder\\shell\\explore\\command"), open);
    EXPECT_EQ(ClassText("http\\shell\\open\\command"), open);
  }
}

TEST_F(ShellExecuteTest, FoldersAndAddressesUseTheirOwnClasses) {
  SetClassText("Folder\\shell\\explore\\command", "\"" + recorder + "\" \"" + log + "\" \"%1\"");
  EXPECT_GT(Code(ShellExecuteA(nullptr, "explore", ql::ToWindowsPath(machine.scratch()).c_str(),
                               nullptr, nullptr, SW_SHOWNORMAL)),
            32);
  // Compares only the first line, the folder in host form, ahead of the pwd line.
  EXPECT_EQ(Recorded().substr(0, machine.scratch().size() + 1), machine.scratch() + "\n");
  // Removes the log so that Recorded waits for the second run instead of reading the first.
  std::filesystem::remove(log);
  SetClassText("quenlithtest\\shell\\open\\command", "\"" + recorder + "\" \"" + log + "\" \"%1\"");
  // The scheme before "://" picks the class, here the one registered just above.
  EXPECT_GT(Code(ShellExecuteA(nullptr, "open", "quenlithtest://x/y?z", nullptr, nullptr, 1)), 32);
  // 20 is the address's length: 12 for the scheme, 3 for "://" and 5 for "x/y?z".
  EXPECT_EQ(Recorded().substr(0, 20), "quenlithtest://x/y?z");
}
