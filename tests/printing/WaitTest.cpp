/*
 * Tests the wait of a print run with no display, watching only the window model. A ShowRecorder
 * logs each top-level show and hide while a helper thread waits for the wait window and acts on
 * it. A file that prints ends the run with no window. A file that never prints brings the window
 * up after three seconds, and cancelling fails that file with -102 and its list as the message;
 * the close box only hides the window. A last test checks the form's designed settings.
 */
#include "tests/printing/WaitFixture.h"

#include "engine/printing/WaitForm.h"

#include <ctime>

namespace {

// Processor time of all the process's threads, in seconds: 2 s and 500000000 ns give 2.5.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct WaitTest : WaitFixture {
  ShowRecorder recorder;
  void SetUp() override {
    unsetenv("DISPLAY"); // headless: the model alone
    WaitFixture::SetUp();
    // Added after the base SetUp and removed before its TearDown, so the recorder covers the test
    // body.
    ql::AddWindowWatcher(&recorder);
  }
  void TearDown() override {
    ql::RemoveWindowWatcher(&recorder);
    WaitFixture::TearDown();
  }
};

} // namespace

TEST_F(WaitTest, AJobWithinThreeSecondsEndsTheWaitWithoutAWindow) {
  const std::string a = Metafile("a.emf");
  // A metafile prints at once, so the run ends before the three-second mark and no window is
  // shown.
  EXPECT_EQ(RunWithHelper(a + "\r\n", [] {}), 1);
  EXPECT_EQ(JobCount(), 1);
  EXPECT_TRUE(recorder.Shown().empty());
}

TEST_F(WaitTest, ADialogButtonOrKeyCancelsAndTheFileCountsAsFailed) {
  struct Case {
    const char *how;
    std::function<void(HWND)> press;
  } cases[] = {
      {"Cancel button",
       [](HWND w) { PostMessageA(FindWindowExA(w, nullptr, "Button", "Cancel"), BM_CLICK, 0, 0); }},
      {"Escape", [](HWND w) { PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"Enter on the button",
       [](HWND w) {
         // Any caption matches, so the first Button child receives Enter.
         PostMessageA(FindWindowExA(w, nullptr, "Button", nullptr), WM_KEYDOWN, VK_RETURN, 0);
       }},
  };
  for (const auto &c : cases) {
    // Each case starts with an empty record, so front() is the first show of that run.
    recorder.Clear();
    DWORD shownAfter = 0;
    const DWORD start = GetTickCount();
    std::string message;
    const double cpuBefore = ProcessSeconds();
    const int result = RunWithHelper(
        never + "\r\n",
        [&] {
          HWND w = VisibleWaitWindow();
          // Measured from before the run, so the check below needs the window to appear at least
          // three seconds in.
          shownAfter = GetTickCount() - start;
          if (w)
            c.press(w);
        },
        &message);
    const double cpu = ProcessSeconds() - cpuBefore;
    EXPECT_EQ(result, -102) << c.how;
    EXPECT_EQ(message, never + "\r\n") << c.how;
    EXPECT_GE(shownAfter, 3000u) << c.how;
    const auto shown = recorder.Shown();
    EXPECT_EQ(shown.empty() ? "" : shown.front(), "show Waiting...") << c.how;
    // Between scans the loop sleeps: far less than a core for the wait.
    EXPECT_LT(cpu, 1.5) << c.how << ": " << cpu << " s of processor time";
    EXPECT_EQ(FindWindowA(nullptr, "Waiting..."), nullptr) << "the window is freed";
  }
}

TEST_F(WaitTest, TheCloseBoxOnlyHidesAndTheWaitShowsItAgain) {
  const int result = RunWithHelper(never + "\r\n", [] {
    HWND w = VisibleWaitWindow();
    // SendMessage returns once the command is handled, so the window is already hidden on the next
    // line.
    SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0); // as the close box does, from this thread
    EXPECT_FALSE(IsWindowVisible(w));
    // The wait's next pass shows the same window again, within two seconds.
    HWND again = VisibleWaitWindow(2000);
    EXPECT_EQ(again, w);
    PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(result, -102);
  // Close box hides, the wait shows again, and the cancel by Escape hides at the end.
  EXPECT_EQ(recorder.Shown(), (std::vector<std::string>{"show Waiting...", "hide Waiting...",
                                                        "show Waiting...", "hide Waiting..."}));
}

TEST_F(WaitTest, WaitWithoutStartPrintMakesNoWindow) {
  // Without StartPrint the wait makes no window, and the run counts the file without error.
  const int count = PrintFiles(nullptr, (never + "\r\n").c_str(), 0, 1, 0, 0, 1, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(recorder.Shown().empty());
}

TEST(WaitForm, HoldsItsDesignedSettings) {
  unsetenv("DISPLAY");
  TWaitForm form;
  EXPECT_FALSE(form.IsVisible()); // made hidden
  char caption[32] = {};
  GetWindowTextA(form.Handle(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Waiting...");
  const LONG style = GetWindowLongA(form.Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_EQ(DWORD(GetWindowLongA(form.Handle(), GWL_EXSTYLE)), WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  EXPECT_EQ(form.Font.Name, "Verdana");
  EXPECT_EQ(form.Font.Height, -11);
  const HWND button = FindWindowExA(form.Handle(), nullptr, "Button", "Cancel");
  ASSERT_NE(button, nullptr);
  RECT r{};
  GetWindowRect(button, &r);
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right - r.left, r.bottom - r.top}),
            (std::vector<LONG>{88, 60, 75, 25}));
  // One button is both the default and the cancel button, so Enter and Escape both press it, as
  // the cases above rely on.
  EXPECT_EQ(form.DefaultButton(), form.Button1);
  EXPECT_EQ(form.CancelButton(), form.Button1);
  const TBounds shape = form.Shape2->Placed(), image = form.Image1->InForm(),
                label = form.Label1->Placed();
  EXPECT_EQ((std::vector<int>{shape.Left, shape.Top, shape.Width, shape.Height}),
            (std::vector<int>{0, 0, 219, 93}));
  EXPECT_EQ((std::vector<int>{image.Left, image.Top, image.Width, image.Height}),
            (std::vector<int>{7, 6, 32, 32}));
  EXPECT_EQ((std::vector<int>{label.Left, label.Top, label.Width, label.Height}),
            (std::vector<int>{52, 2, 173, 54}));
  EXPECT_EQ(form.Label1->Caption,
            "Quenlith is waiting for your document to finish printing.  To stop waiting, click "
            "the \"Cancel\" button.");
  // Set by hand so that the check below shows Show resets it, and a cancel left from an earlier
  // showing does not carry over.
  form.CancelPressed = true;
  form.Show(); // showing clears the flag
  EXPECT_FALSE(form.CancelPressed);
  EXPECT_TRUE(form.IsVisible());
}
