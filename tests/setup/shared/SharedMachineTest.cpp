// Two real users of the host share one installed system: the first sets it
// up, the second is refused until Permissions has opened the product, and
// then prints with qlprint, converts with qlconvert and converts through
// the automation server in the same machine folder. The second user is
// made for the test (as root, with useradd) and removed afterwards.
#include "platform/fs/HostPath.h"
#include "platform/gdi/GdiDc.h"
#include "platform/shell/ShellApi.h"
#include "tests/support/RunTool.h"
#include "tests/support/TempMachine.h"
#include "tests/support/ThrowAwayUser.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

#ifndef QL_PYTHON_PRELOAD
#define QL_PYTHON_PRELOAD ""
#endif

namespace {

std::string Why(const ToolRun &run) {
  return "exit " + std::to_string(run.status) + "\nout: " + run.out + "\nerr: " + run.err;
}

class SharedMachine : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    skip_ = ThrowAwayUserProblem({"python3"});
    if (!skip_.empty())
      return;
    user_ = new ThrowAwayUser("qlshare");
    if (!user_->made())
      skip_ = "useradd could not make the user " + user_->name();
  }
  static void TearDownTestSuite() {
    delete user_;
    user_ = nullptr;
  }

  void SetUp() override {
    if (!skip_.empty())
      GTEST_SKIP() << skip_;
    // Every user reaches the program folder, the machine folder and the
    // files to print; the second user's own files go into a folder of theirs.
    const std::string top = fs::path(machine.path()).parent_path().string();
    ::chmod(top.c_str(), 0755);
    ::chmod(machine.scratch().c_str(), 0755);
    ToolRun install = RunTool(std::string(QL_CMAKE_COMMAND) + " --install " +
                              ShellQuoted(QL_BUILD_TREE) + " --prefix " + ShellQuoted(program));
    ASSERT_EQ(install.status, 0) << Why(install);
    ASSERT_TRUE(user_->Own(own));
    if (AsSecond("test -x " + Tool("qlprint")).status != 0)
      GTEST_SKIP() << "the second user cannot reach " << program
                   << "; let TMPDIR name a folder that every user may enter";
    RECT frame{0, 0, 21000, 29700};
    HDC dc = CreateEnhMetaFileA(nullptr, ql::ToWindowsPath(metafile).c_str(), &frame, nullptr);
    ASSERT_NE(dc, nullptr);
    RECT square{100, 100, 300, 300};
    FillRect(dc, &square, HBRUSH(GetStockObject(GRAY_BRUSH)));
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    ::chmod(metafile.c_str(), 0644);
  }

  // A command line run by the installing user (root) in the machine folder.
  ToolRun AsFirst(const std::string &command) const {
    return RunTool("QL_MACHINE=" + ShellQuoted(machine.path()) + " " + command);
  }
  // The same run by the second user, from their own folder.
  ToolRun AsSecond(const std::string &command) const {
    return user_->Run(own, machine.path(), command);
  }
  std::string Tool(const char *name) const { return ShellQuoted(program + "/bin/" + name); }
  std::string Print() const { return Tool("qlprint") + " " + ShellQuoted(metafile); }
  std::string Convert(const std::string &folder) const {
    return Tool("qlconvert") + " " + ShellQuoted(folder);
  }
  // Converts every printed job through the automation server.
  std::string ServerConvert(const std::string &folder) const {
    return "env PYTHONPATH=" + ShellQuoted(program + "/python") +
           " " QL_PYTHON_PRELOAD " python3 " + ShellQuoted(program + "/Samples/convert_jobs.py") +
           " --output " + ShellQuoted(folder);
  }

  static inline ThrowAwayUser *user_ = nullptr;
  static inline std::string skip_;
  TempMachine machine;
  std::string program = machine.scratch() + "/opt/quenlith";
  std::string own = machine.scratch() + "/second";
  std::string metafile = machine.scratch() + "/square.emf";
};

TEST_F(SharedMachine, TheSecondUserIsRefusedBeforePermissionsAndPrintsAndConvertsAfter) {
  ToolRun setup = AsFirst(ShellQuoted(program + "/setup"));
  ASSERT_EQ(setup.status, 0) << Why(setup);
  ASSERT_EQ(AsFirst(ShellQuoted(program + "/Quenlith") + " -RegServer").status, 0);
  // The first user prints and converts, through the server too.
  ToolRun first = AsFirst(Print());
  ASSERT_EQ(first.status, 0) << Why(first);
  ToolRun served = AsFirst(ServerConvert(machine.scratch() + "/first"));
  ASSERT_EQ(served.status, 0) << Why(served);
  EXPECT_NE(served.out.find("/index.htm"), std::string::npos) << Why(served);

  // Before Permissions the second user is told why, and nothing is made.
  for (const std::string &command : {Print(), Convert(own + "/web")}) {
    SCOPED_TRACE(command);
    ToolRun refused = AsSecond(command);
    EXPECT_EQ(refused.status, 1) << Why(refused);
    EXPECT_NE(refused.err.find("machine folder QL_MACHINE=" + machine.path() +
                               " cannot be written: Permission denied (it is root's"),
              std::string::npos)
        << Why(refused);
  }
  EXPECT_FALSE(fs::exists(own + "/web"));

  ToolRun permissions = AsFirst(ShellQuoted(program + "/Permissions"));
  ASSERT_EQ(permissions.status, 0) << Why(permissions);
  EXPECT_EQ(permissions.err, "");

  ToolRun print = AsSecond(Print());
  ASSERT_EQ(print.status, 0) << Why(print);
  ToolRun convert = AsSecond(Convert(own + "/web"));
  ASSERT_EQ(convert.status, 0) << Why(convert);
  EXPECT_TRUE(fs::exists(own + "/web/square/index.htm")) << Why(convert);
  ToolRun server = AsSecond(ServerConvert(own + "/served"));
  ASSERT_EQ(server.status, 0) << Why(server);
  EXPECT_TRUE(fs::exists(own + "/served/square/index.htm")) << Why(server);

  // What the second user made in the shared parts is open to every user,
  // and the first user goes on printing and converting there.
  for (const auto &entry : fs::recursive_directory_iterator(machine.path() + "/spooler")) {
    const auto perms = entry.status().permissions();
    EXPECT_EQ(perms & (fs::perms::others_read | fs::perms::others_write),
              fs::perms::others_read | fs::perms::others_write)
        << entry.path();
  }
  EXPECT_EQ(AsFirst(Print()).status, 0);
  EXPECT_EQ(AsFirst(Convert(machine.scratch() + "/again")).status, 0);
}

// Permissions run by a user who does not own the program folder cannot set
// its host lists: it says which and why, and fails.
TEST_F(SharedMachine, PermissionsThatCannotSetAHostListSaysWhichAndFails) {
  ASSERT_EQ(AsFirst(ShellQuoted(program + "/setup")).status, 0);
  ASSERT_EQ(AsFirst(ShellQuoted(program + "/Permissions")).status, 0);
  ToolRun again = AsSecond(ShellQuoted(program + "/Permissions"));
  EXPECT_EQ(again.status, 1) << Why(again);
  EXPECT_NE(again.err.find("Permissions: cannot open to every user " + program +
                           "/Spool: Access is denied\n"),
            std::string::npos)
      << Why(again);
}

// Each user prints documents through LibreOffice with a profile and a
// helper of their own: nobody runs what another user may change.
TEST_F(SharedMachine, EachUserPrintsDocumentsWithALibreOfficeOfTheirOwn) {
  if (ql::FindLibreOffice().empty() ||
      std::system("/usr/bin/python3 -c 'import uno' 2>/dev/null") != 0)
    GTEST_SKIP() << "LibreOffice with its Python bridge is not installed";
  const std::string notes = machine.scratch() + "/notes.txt";
  std::ofstream(notes) << "Minutes of the meeting\n";
  ::chmod(notes.c_str(), 0644);
  const std::string print = Tool("qlprint") + " " + ShellQuoted(notes);
  ASSERT_EQ(AsFirst(ShellQuoted(program + "/setup")).status, 0);
  ToolRun first = AsFirst(print);
  ASSERT_EQ(first.status, 0) << Why(first);
  ASSERT_EQ(AsFirst(ShellQuoted(program + "/Permissions")).status, 0);
  ToolRun second = AsSecond(print);
  ASSERT_EQ(second.status, 0) << Why(second);

  for (const auto &entry : fs::directory_iterator(machine.path() + "/office")) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << entry.path();
    EXPECT_EQ(st.st_mode & 077, 0u) << entry.path();
    EXPECT_EQ(std::to_string(st.st_uid), entry.path().filename().string()) << entry.path();
  }
  EXPECT_TRUE(fs::exists(machine.path() + "/office/0/profile"));
}

} // namespace
