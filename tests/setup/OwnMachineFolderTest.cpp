// An ordinary Unix user sets up and uses a machine folder of their own, by
// the README's road by hand and by the program folder's setup, as a real
// user of the host: a throw-away account made for the test (needs root).
#include "tests/support/RunTool.h"
#include "tests/support/ThrowAwayUser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A temporary folder every user may enter and read.
class SharedTemp {
public:
  SharedTemp() {
    std::string pattern = (fs::temp_directory_path() / "ql-own-machine-XXXXXX").string();
    if (mkdtemp(pattern.data()))
      path_ = pattern;
    ::chmod(path_.c_str(), 0755);
  }
  ~SharedTemp() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  SharedTemp(const SharedTemp &) = delete;
  SharedTemp &operator=(const SharedTemp &) = delete;
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

std::string Described(const ToolRun &run) {
  return "exit " + std::to_string(run.status) + "\nout: " + run.out + "\nerr: " + run.err;
}

// Every file below the folder with its size and time of change.
std::map<std::string, std::string> Listing(const std::string &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    files[entry.path().string()] =
        std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
        std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_mode);
  }
  return files;
}

class OwnMachineFolder : public ::testing::Test {
protected:
  void SetUp() override {
    if (const std::string problem = ThrowAwayUserProblem(); !problem.empty())
      GTEST_SKIP() << problem;
    ASSERT_FALSE(temp.path().empty());
    // Installed as root, the README's way: the user can read the program
    // folder, not write it.
    ToolRun install = RunTool(ShellQuoted(QL_CMAKE_COMMAND) + " --install " +
                              ShellQuoted(QL_BUILD_DIR) + " --prefix " + ShellQuoted(prefix));
    ASSERT_EQ(install.status, 0) << Described(install);
    user = std::make_unique<ThrowAwayUser>("qlown");
    if (!user->made())
      GTEST_SKIP() << "useradd could not make a throw-away user";
    ASSERT_TRUE(user->Own(home));
  }

  // A script run as the user in their home folder, with the machine folder.
  ToolRun AsUser(const std::string &machine, const std::string &script) const {
    return user->Run(home, machine, script);
  }

  SharedTemp temp;
  std::string prefix = temp.path() + "/opt/quenlith";
  std::string home = temp.path() + "/home";
  std::unique_ptr<ThrowAwayUser> user;
};

TEST_F(OwnMachineFolder, TheRoadByHandWorksForAnOrdinaryUser) {
  const std::string bin = ShellQuoted(prefix + "/bin");
  ToolRun road = AsUser(home + "/quenlith/machine",
                           "mkdir -p ~/quenlith/product && cp -r " + ShellQuoted(prefix) +
                               "/Images ~/quenlith/product/\n" + bin +
                               "/qlreg add 'HKLM\\Software\\Orvane Software\\Brontal2'"
                               " /v Root /t REG_SZ"
                               " /d \"Z:$(echo ~/quenlith/product | tr / '\\\\')\\\\\" /f\n" +
                               bin + "/print-sample --pages 2\n" + bin +
                               "/qlprint --add-printer Mine --spool-folder ~/mine\n" + bin +
                               "/qlconvert ~/quenlith/web\n");
  ASSERT_EQ(road.status, 0) << Described(road);
  EXPECT_TRUE(fs::exists(home + "/quenlith/web/QuenlithSample/index.htm")) << road.out;
}

// The program folder without what Permissions opens and printing writes.
std::map<std::string, std::string> Programs(const std::string &prefix) {
  auto files = Listing(prefix);
  for (auto it = files.begin(); it != files.end();) {
    const bool opened = it->first.rfind(prefix + "/Spool", 0) == 0 ||
                        it->first.rfind(prefix + "/Output", 0) == 0;
    it = opened ? files.erase(it) : std::next(it);
  }
  return files;
}

TEST_F(OwnMachineFolder, TheProgramFolderSetsUpAMachineFolderOfTheUsersOwn) {
  const auto installed = Programs(prefix);
  const std::string p = ShellQuoted(prefix);
  ToolRun setup = AsUser(home + "/machine", p + "/setup\n" + p + "/setup\n");
  EXPECT_EQ(setup.status, 0) << Described(setup);
  EXPECT_EQ(setup.err, "");
  // The installer opens the program folder's Spool and Output to every
  // user, as the README's set-up does.
  const std::string root = "QL_MACHINE=" + ShellQuoted(temp.path() + "/root-machine") + " ";
  ToolRun opened = RunTool(root + p + "/setup && " + root + p + "/Permissions");
  ASSERT_EQ(opened.status, 0) << Described(opened);
  ToolRun use = AsUser(home + "/machine", p + "/bin/qlprint -l\n" + p +
                                                         "/bin/print-sample --pages 1\n" + p +
                                                         "/bin/qlconvert ~/web\n");
  ASSERT_EQ(use.status, 0) << Described(use);
  EXPECT_TRUE(fs::exists(home + "/web/QuenlithSample/index.htm")) << use.out;
  EXPECT_EQ(Programs(prefix), installed); // setting up only read the program folder
}

} // namespace
