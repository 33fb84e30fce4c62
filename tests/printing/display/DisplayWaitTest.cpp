#include "tests/printing/WaitFixture.h"
#include "tests/printing/display/VirtualDisplay.h"

namespace {

// The wait window's places on the screen: the form at its designed
// position 255, 209, a 3-pixel frame and a 16-pixel tool caption.
constexpr int ClientX = 255 + 3, ClientY = 209 + 3 + 16;
constexpr int ButtonX = ClientX + 88 + 37, ButtonY = ClientY + 60 + 12;
constexpr int CloseBoxX = 255 + 225 - 3 - 2 - 6, CloseBoxY = 209 + 3 + 2 + 5;

struct DisplayWaitTest : WaitFixture {
  VirtualDisplay &display = VirtualDisplay::Shared();
  void SetUp() override {
    if (!display.Running())
      GTEST_SKIP() << "no Xvfb on this machine";
    WaitFixture::SetUp();
  }
  // The screen once it shows the wait window's caption bar: the window is
  // drawn (a generous limit for a loaded machine). Without screenshots, a
  // pause stands in.
  VirtualDisplay::Shot WaitUntilDrawn() {
    VirtualDisplay::Shot shot;
    if (!VirtualDisplay::CanPhotograph()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return shot;
    }
    const DWORD start = GetTickCount();
    do {
      shot = display.Photograph(machine.scratch() + "/wait.ppm");
      if (shot.width == 800 &&
          shot.Count(ClientX + 100, 213, 80, 12, [&](int x, int y) {
            return shot.Near(x, y, 0, 0, 128);
          }) > 80 * 12 * 9 / 10)
        return shot;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (GetTickCount() - start < 30000);
    return shot;
  }
  // A run that waits for a file that never prints, acted on by press once
  // the window is up; the run must end with the file failed.
  void ExpectCancelledBy(const std::function<void(HWND)> &press) {
    std::string message;
    const int result = RunWithHelper(
        never + "\r\n",
        [&] {
          HWND w = VisibleWaitWindow();
          ASSERT_NE(w, nullptr);
          WaitUntilDrawn();
          press(w);
        },
        &message);
    EXPECT_EQ(result, -102);
    EXPECT_EQ(message, never + "\r\n");
  }
};

} // namespace

TEST_F(DisplayWaitTest, TheWindowAppearsAsDesignedAndItsCancelButtonEndsTheWait) {
  if (!VirtualDisplay::CanPhotograph())
    GTEST_SKIP() << "no ImageMagick import";
  VirtualDisplay::Shot shot;
  const DWORD start = GetTickCount();
  DWORD shownAfter = 0;
  ExpectCancelledBy([&](HWND) {
    shownAfter = GetTickCount() - start;
    shot = WaitUntilDrawn();
    display.Click(ButtonX, ButtonY);
  });
  EXPECT_GE(shownAfter, 3000u);
  ASSERT_EQ(shot.width, 800);
  auto navy = [&](int x, int y) { return shot.Near(x, y, 0, 0, 128); };
  auto white = [&](int x, int y) { return shot.Near(x, y, 255, 255, 255); };
  auto face = [&](int x, int y) { return shot.Near(x, y, 192, 192, 192); };
  auto dark = [&](int x, int y) { return shot.Dark(x, y); };
  // Caption bar: navy with the white caption at its left.
  EXPECT_GT(shot.Count(ClientX + 100, 213, 80, 12, navy), 80 * 12 * 9 / 10);
  EXPECT_GT(shot.Count(ClientX + 1, 213, 60, 12, white), 20);
  // The label's words in its box on the white shape, nothing left of the button.
  EXPECT_GT(shot.Count(ClientX + 52, ClientY + 2, 173, 54, dark), 150);
  EXPECT_EQ(shot.Count(ClientX + 50, ClientY + 60, 34, 25, white), 34 * 25);
  EXPECT_EQ(shot.Count(ClientX + 52, ClientY + 2, 173, 54, navy), 0);
  // The button: its face and its caption at 88, 60, 75 x 25.
  EXPECT_GT(shot.Count(ClientX + 90, ClientY + 62, 71, 21, face), 71 * 21 / 2);
  EXPECT_GT(shot.Count(ClientX + 100, ClientY + 64, 51, 17, dark), 20);
  // The panel on the left keeps the face colour below its picture.
  EXPECT_GT(shot.Count(ClientX + 3, ClientY + 50, 40, 35, face), 40 * 35 * 9 / 10);
  // Outside the window the screen stays as it was.
  EXPECT_TRUE(shot.Dark(100, 100));
}

TEST_F(DisplayWaitTest, EscapeEndsTheWait) {
  ExpectCancelledBy([&](HWND) { display.Key(XK_Escape, ClientX + 150, ClientY + 20); });
}

TEST_F(DisplayWaitTest, EnterEndsTheWait) {
  ExpectCancelledBy([&](HWND) { display.Key(XK_Return, ClientX + 150, ClientY + 20); });
}

TEST_F(DisplayWaitTest, TheCloseBoxOnlyHidesTheWindowAndTheWaitShowsItAgain) {
  ShowRecorder recorder;
  ql::AddWindowWatcher(&recorder);
  ExpectCancelledBy([&](HWND) {
    display.Click(CloseBoxX, CloseBoxY);
    // Hidden by the click, shown again by the next pass of the wait.
    const DWORD start = GetTickCount();
    while (recorder.Count() < 3 && GetTickCount() - start < 3000)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    display.Key(XK_Escape, ClientX + 150, ClientY + 20);
  });
  ql::RemoveWindowWatcher(&recorder);
  EXPECT_EQ(recorder.Shown(), (std::vector<std::string>{"show Waiting...", "hide Waiting...",
                                                        "show Waiting...", "hide Waiting..."}));
}
