// The installed welcome window on a virtual X server: the program runs from
// a program folder of its own, is photographed, clicked and closed.
#include "tests/firstrun/ShellStandIn.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

// After GoogleTest: the X headers define names it uses.
#include "tests/printing/display/VirtualDisplay.h"

#include <filesystem>
#include <memory>

namespace {

// The window is centred on the 800 x 600 screen: 592 x 412 inside a
// 3-pixel frame and a 19-pixel caption.
constexpr int WindowX = (800 - 598) / 2, WindowY = (600 - 437) / 2;
constexpr int ClientX = WindowX + 3, ClientY = WindowY + 3 + 19;

struct DisplayFirstrunTest : testing::Test {
  VirtualDisplay &display = VirtualDisplay::Shared();
  TempMachine machine;
  ShellStandIn shell{machine.scratch()};
  std::string program = machine.scratch() + "/Quenlith";
  std::unique_ptr<RunningProgram> firstrun;

  void SetUp() override {
    if (!display.Running())
      GTEST_SKIP() << "no Xvfb on this machine";
    namespace fs = std::filesystem;
    fs::create_directories(program + "/Samples");
    std::ofstream(program + "/Quick Start.doc") << "{\\rtf1 guide}";
    std::ofstream(program + "/Manual.doc") << "{\\rtf1 manual}";
    fs::copy_file(FIRSTRUN_PATH, program + "/Firstrun");
    firstrun = std::make_unique<RunningProgram>(program + "/Firstrun");
    ASSERT_TRUE(firstrun->Started());
    ASSERT_TRUE(WindowUp());
  }

  // Waits for the caption bar to be drawn.
  bool WindowUp() {
    if (!VirtualDisplay::CanPhotograph()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      return true;
    }
    for (int i = 0; i < 100; ++i) {
      const auto shot = display.Photograph(machine.scratch() + "/up.ppm");
      if (shot.width == 800 && shot.Near(ClientX + 300, WindowY + 10, 0, 0, 128) &&
          shot.Near(ClientX + 300, ClientY + 30, 255, 255, 255))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void ClickClient(int x, int y) { display.Click(ClientX + x, ClientY + y); }
  std::string Folder(const std::string &path) {
    return std::filesystem::weakly_canonical(std::filesystem::path(path)).string();
  }
};

TEST_F(DisplayFirstrunTest, TheWindowShowsEveryTextAndTheRoundedShapeInPlace) {
  if (!VirtualDisplay::CanPhotograph())
    GTEST_SKIP() << "no ImageMagick import";
  const auto shot = display.Photograph(machine.scratch() + "/firstrun.ppm");
  ASSERT_EQ(shot.width, 800);
  auto at = [&](auto test) {
    return [&shot, test](int x, int y) { return test(shot, ClientX + x, ClientY + y); };
  };
  auto dark = at([](const VirtualDisplay::Shot &s, int x, int y) { return s.Dark(x, y); });
  auto blue =
      at([](const VirtualDisplay::Shot &s, int x, int y) { return s.Near(x, y, 0, 0, 255); });
  // Dark without the blue of a link (text is drawn smoothed, so its edges
  // mix with the background).
  auto black = at([](const VirtualDisplay::Shot &s, int x, int y) {
    return s.Dark(x, y) && s.rgb[(size_t(y) * size_t(s.width) + size_t(x)) * 3 + 2] < 128;
  });
  auto white =
      at([](const VirtualDisplay::Shot &s, int x, int y) { return s.Near(x, y, 255, 255, 255); });
  auto silver =
      at([](const VirtualDisplay::Shot &s, int x, int y) { return s.Near(x, y, 192, 192, 192); });
  auto count = [&](int x, int y, int w, int h, auto test) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i)
        n += test(i, j) ? 1 : 0;
    return n;
  };
  // Centred: the caption bar spans the window, the screen is dark around it.
  EXPECT_GT(shot.Count(ClientX + 200, WindowY + 5, 300, 12,
                       [&](int x, int y) { return shot.Near(x, y, 0, 0, 128); }),
            300 * 12 * 9 / 10);
  EXPECT_TRUE(shot.Dark(WindowX - 5, WindowY + 100));
  EXPECT_TRUE(shot.Dark(WindowX + 603, WindowY + 100));
  EXPECT_TRUE(shot.Dark(WindowX + 100, WindowY + 442));
  // Black texts in their boxes on the white form.
  struct Box {
    const char *name;
    int x, y, w, h, least;
  };
  for (const Box &b :
       {Box{"Label1", 112, 8, 270, 18, 150}, Box{"Label2", 112, 47, 465, 39, 400},
        Box{"Label7", 112, 98, 442, 39, 400}, Box{"Label10", 112, 150, 237, 13, 100},
        Box{"Label11", 112, 200, 256, 39, 300}, Box{"Label12", 112, 264, 251, 39, 300},
        Box{"Label13", 112, 328, 265, 52, 400}, Box{"Label8", 402, 168, 106, 13, 60},
        Box{"Label9", 402, 192, 163, 65, 300}})
    EXPECT_GT(count(b.x, b.y, b.w, b.h, dark), b.least) << b.name;
  // Blue links with the line below them.
  for (const Box &b :
       {Box{"Label4", 112, 184, 55, 13, 60}, Box{"Label5", 112, 248, 113, 13, 100},
        Box{"Label6", 112, 312, 116, 13, 100}, Box{"Label3", 402, 268, 175, 13, 80}}) {
    EXPECT_GT(count(b.x, b.y, b.w, b.h, blue), b.least) << b.name;
    EXPECT_EQ(count(b.x, b.y, b.w, b.h, black), 0) << b.name;
    EXPECT_GT(count(b.x, b.y + 9, 40, 4, blue), 30) << b.name << " is not underlined";
  }
  // Nothing between the texts.
  EXPECT_EQ(count(112, 165, 240, 18, white), 240 * 18);
  EXPECT_EQ(count(112, 385, 380, 25, white), 380 * 25);
  // The silver shape from 378, 158 to the window's edge, its corners round.
  EXPECT_EQ(count(380, 200, 15, 50, silver), 15 * 50);
  EXPECT_EQ(count(520, 160, 70, 6, silver), 70 * 6);
  EXPECT_EQ(count(570, 205, 20, 50, silver), 20 * 50);
  EXPECT_TRUE(white(378, 158) && white(378, 298));
  EXPECT_TRUE(silver(378, 228) && silver(395, 160));
  EXPECT_TRUE(white(377, 228) && white(450, 157) && white(450, 299));
  // The panel's face below the framed picture, the picture inside the frame.
  EXPECT_GT(count(5, 90, 90, 300,
                  [&](int x, int y) {
                    return shot.Near(ClientX + x, ClientY + y, 212, 208, 200) ||
                           shot.Near(ClientX + x, ClientY + y, 192, 192, 192);
                  }),
            90 * 300 * 9 / 10);
  EXPECT_TRUE(dark(7, 40) && dark(93, 40) && dark(50, 7) && dark(50, 73));
  EXPECT_LT(count(8, 8, 85, 65, white), 85 * 65 / 2);
  // The Quit button with its caption.
  EXPECT_GT(count(506, 378, 71, 21, dark), 20);
  EXPECT_EQ(count(480, 376, 20, 25, white), 20 * 25);
}

// The faces the form names may be drawn by stand-ins with taller lines: no
// text is then cut at the bottom of its box. A cut goes through the
// strokes of a line of glyphs: much ink in the box's last row and in the
// row above it, none in the row below (the natural bottom of a line is a
// baseline or an underline with little ink above, or a few descenders).
TEST_F(DisplayFirstrunTest, NoLineOfTextIsCutAtTheBottomOfItsBox) {
  if (!VirtualDisplay::CanPhotograph())
    GTEST_SKIP() << "no ImageMagick import";
  const auto shot = display.Photograph(machine.scratch() + "/firstrun.ppm");
  ASSERT_EQ(shot.width, 800);
  auto ink = [&](int x, int y, int w) {
    int n = 0;
    for (int i = x; i < x + w; ++i)
      n += shot.Dark(ClientX + i, ClientY + y) ? 1 : 0;
    return n;
  };
  struct Box {
    const char *name;
    int x, y, w, h;
  };
  for (const Box &b : {Box{"Label1", 112, 8, 270, 18}, Box{"Label2", 112, 47, 465, 39},
                       Box{"Label7", 112, 98, 442, 39}, Box{"Label10", 112, 150, 237, 13},
                       Box{"Label4", 112, 184, 55, 13}, Box{"Label11", 112, 200, 256, 39},
                       Box{"Label5", 112, 248, 113, 13}, Box{"Label12", 112, 264, 251, 39},
                       Box{"Label6", 112, 312, 116, 13}, Box{"Label13", 112, 328, 265, 52},
                       Box{"Label8", 402, 168, 106, 13}, Box{"Label9", 402, 192, 163, 65},
                       Box{"Label3", 402, 268, 175, 13}}) {
    const int above = ink(b.x, b.y + b.h - 2, b.w), last = ink(b.x, b.y + b.h - 1, b.w),
              below = ink(b.x, b.y + b.h, b.w);
    EXPECT_FALSE(last >= 10 && 2 * above >= last && below == 0)
        << b.name << ": " << above << " and " << last
        << " dark pixels in its last two rows, none below";
  }
}

TEST_F(DisplayFirstrunTest, TheSamplesLinkAndTheTextBelowItOpenTheSameFolder) {
  ClickClient(112 + 20, 184 + 6);
  ASSERT_EQ(shell.Opened(1).size(), 1u);
  ClickClient(112 + 120, 200 + 20);
  const auto opened = shell.Opened(2);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], opened[1]);
  EXPECT_EQ(Folder(opened[0]), Folder(program + "/Samples"));
}

TEST_F(DisplayFirstrunTest, TheManualLinksOpenTheDocumentsBesideTheProgram) {
  ClickClient(112 + 20, 248 + 6); // Quick Start Guide
  ASSERT_EQ(shell.Opened(1).size(), 1u);
  ClickClient(112 + 120, 328 + 30); // the text below Reference Manual
  ASSERT_EQ(shell.Opened(2).size(), 2u);
  ClickClient(402 + 20, 268 + 6); // the web address
  const auto opened = shell.Opened(3);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(Folder(opened[0]), Folder(program + "/Quick Start.doc"));
  EXPECT_EQ(Folder(opened[1]), Folder(program + "/Manual.doc"));
  EXPECT_EQ(opened[2].rfind("http://", 0), 0u);
  // Plain text opens nothing, and the window stays.
  ClickClient(112 + 20, 8 + 8);
  ClickClient(402 + 20, 192 + 8);
  EXPECT_EQ(shell.Opened(4, 500).size(), 3u);
  EXPECT_EQ(firstrun->ExitCode(300), -1);
}

TEST_F(DisplayFirstrunTest, EscapeEndsTheProgram) {
  display.Key(XK_Escape, ClientX + 300, ClientY + 200);
  EXPECT_EQ(firstrun->ExitCode(), 0);
}

TEST_F(DisplayFirstrunTest, QuitEndsTheProgram) {
  ClickClient(504 + 37, 376 + 12);
  EXPECT_EQ(firstrun->ExitCode(), 0);
  EXPECT_TRUE(shell.Opened(1, 200).empty());
}

} // namespace

TEST(FirstrunWithoutDisplay, EndsWithAnErrorInsteadOfAnInvisibleWindow) {
  TempMachine machine;
  unsetenv("DISPLAY");
  RunningProgram firstrun(FIRSTRUN_PATH, machine.scratch() + "/err");
  EXPECT_EQ(firstrun.ExitCode(), 1);
  std::ifstream in(machine.scratch() + "/err");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line.rfind("Firstrun: no display", 0), 0u) << line;
}
