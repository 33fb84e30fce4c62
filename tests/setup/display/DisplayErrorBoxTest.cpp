// The installer's error box on a display: shown, not written, and answered
// by its OK button.
#include "tests/setup/SetupFixture.h"
#include "tests/support/RunningProgram.h"

#include <gtest/gtest.h>

// After GoogleTest: the X headers define names it uses.
#include "tests/printing/display/VirtualDisplay.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

struct DisplayErrorBoxTest : testing::Test {
  VirtualDisplay &display = VirtualDisplay::Shared();
  TempMachine machine;
  std::string program = machine.scratch() + "/Quenlith";

  void SetUp() override {
    if (!display.Running())
      GTEST_SKIP() << "no Xvfb on this machine";
    if (!VirtualDisplay::CanPhotograph())
      GTEST_SKIP() << "no ImageMagick import";
    SetMachineVersion(VersionOfFamily(0)); // a system the installer does not know
    std::filesystem::create_directories(program);
    std::filesystem::copy_file(INSTALL_PATH, program + "/Install");
  }
  std::unique_ptr<RunningProgram> Start() {
    auto install =
        std::make_unique<RunningProgram>(program + "/Install", machine.scratch() + "/stderr");
    EXPECT_TRUE(install->Started());
    return install;
  }
  // The screen once a caption bar is drawn across its middle.
  VirtualDisplay::Shot BoxShown() {
    for (int i = 0; i < 100; ++i) {
      auto shot = display.Photograph(machine.scratch() + "/box.ppm");
      if (shot.width == 800 && shot.Count(300, 200, 200, 100, [&](int x, int y) {
            return shot.Near(x, y, 0, 0, 128);
          }) > 200)
        return shot;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }
};

TEST_F(DisplayErrorBoxTest, TheBoxIsShownUntilItsButtonIsPressed) {
  auto install = Start();
  const auto shot = BoxShown();
  ASSERT_EQ(shot.width, 800) << "no box on the screen";
  // Text on the box's face in the middle of the screen, the screen dark
  // at its edges.
  EXPECT_GT(shot.Count(260, 260, 280, 50, [&](int x, int y) { return shot.Dark(x, y); }), 200);
  EXPECT_GT(shot.Count(260, 260, 280, 80,
                       [&](int x, int y) {
                         return shot.Near(x, y, 212, 208, 200) || shot.Near(x, y, 192, 192, 192);
                       }),
            2000);
  EXPECT_TRUE(shot.Dark(20, 20));
  EXPECT_EQ(install->ExitCode(300), -1) << "the installer did not wait for the box";
  display.Key(XK_Return, 400, 300);
  EXPECT_EQ(install->ExitCode(), 1);
  // Shown, not written (a sanitizer's summary may still stand there).
  EXPECT_EQ(ReadHostFile(machine.scratch() + "/stderr").find("Error"), std::string::npos);
}

TEST_F(DisplayErrorBoxTest, WithoutADisplayTheBoxIsWrittenToStandardError) {
  unsetenv("DISPLAY");
  EXPECT_EQ(Start()->ExitCode(), 1);
  EXPECT_EQ(ReadHostFile(machine.scratch() + "/stderr"),
            "Error: Error #: 87\nMessage: The parameter is incorrect.\n");
}

} // namespace
