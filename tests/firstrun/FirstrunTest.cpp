// The welcome window without a display: clicks and keys reach it through
// the window model, and its links go to the shell.
#include "platform/shell/WinUser.h"
#include "tests/firstrun/ShellStandIn.h"
#include "tests/support/TempMachine.h"
#include "tools/firstrun/UMain.h"

#include <gtest/gtest.h>

namespace {

struct FirstrunTest : testing::Test {
  TempMachine machine;
  ShellStandIn shell{machine.scratch()};
  TMainForm form;

  void SetUp() override { form.Show(); }

  // A left click at a point of the form's client area, as the mouse gives it.
  void ClickAt(int x, int y, int releaseX = -1, int releaseY = -1) {
    const LPARAM down = LPARAM(MAKELONG(WORD(x), WORD(y)));
    const LPARAM up = releaseX < 0 ? down : LPARAM(MAKELONG(WORD(releaseX), WORD(releaseY)));
    SendMessageA(form.Handle(), WM_LBUTTONDOWN, 0, down);
    SendMessageA(form.Handle(), WM_LBUTTONUP, 0, up);
  }
};

TEST_F(FirstrunTest, TheDesktopLinkHandsItsAddressToTheShell) {
  const TBounds at = form.Label3->InForm();
  ClickAt(at.Left + 10, at.Top + 5);
  EXPECT_EQ(shell.Opened(1), std::vector<std::string>{form.Label3->Caption});
  EXPECT_EQ(form.Label3->Caption.rfind("http://", 0), 0u);
}

TEST_F(FirstrunTest, OnlyAClickPressedAndReleasedOverALinkFollowsIt) {
  const TBounds link = form.Label3->InForm();
  // Pressed on the link, released beside it; then a click on plain text.
  ClickAt(link.Left + 10, link.Top + 5, link.Left + 10, link.Top + 40);
  const TBounds plain = form.Label9->InForm();
  ClickAt(plain.Left + 10, plain.Top + 5);
  // Pressed beside the link, released on it.
  ClickAt(link.Left + 10, link.Top + 40, link.Left + 10, link.Top + 5);
  EXPECT_TRUE(shell.Opened(1, 500).empty());
  ClickAt(link.Left + 10, link.Top + 5);
  EXPECT_EQ(shell.Opened(1).size(), 1u);
}

TEST_F(FirstrunTest, EscapeAndQuitCloseTheWindow) {
  EXPECT_TRUE(form.IsVisible());
  SendMessageA(form.Button1->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(form.IsVisible());
  form.Show();
  SendMessageA(form.Button1->Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(form.IsVisible());
  form.Show();
  SendMessageA(form.Handle(), WM_KEYDOWN, VK_RETURN, 0); // no default button
  EXPECT_TRUE(form.IsVisible());
}

TEST_F(FirstrunTest, TheLinksSitBesideThePanel) {
  // The panel takes the left strip; links and texts start right of it.
  EXPECT_EQ(form.Panel1->Placed().Width, 103);
  EXPECT_EQ(form.Panel1->Placed().Height, 412);
  EXPECT_EQ(form.Image1->InForm().Left, 8);
  EXPECT_EQ(form.Image1->InForm().Width, 85);
  EXPECT_EQ(form.Image1->InForm().Height, 65);
  EXPECT_EQ(form.ControlAtPos(120, 190), form.Label4);
  EXPECT_EQ(form.ControlAtPos(120, 210), form.Label11);
  EXPECT_EQ(form.ControlAtPos(50, 50), form.Panel1);
}

} // namespace
