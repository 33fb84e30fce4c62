/*
 * Tests the window model: finding windows, visibility, button clicks and dialog keys, posted
 * messages, destruction and message boxes. Dialog registers one window class whose procedure
 * appends what it hears to the global Heard, creates a hidden popup with three buttons, and
 * destroys it when the Dialog goes. Each test that reads Heard clears it first, after its Dialog's
 * creation messages.
 */
#include "platform/shell/WinUser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Shared by every test, which is why tests clear it before the messages they check.
std::vector<std::string> Heard;

LRESULT CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // HIWORD of wParam is the notification code, LOWORD the button's id, and lParam the button's
  // handle; a click is recorded as "clicked <text> <id>".
  if (message == WM_COMMAND && HIWORD(DWORD(wParam)) == BN_CLICKED) {
    char text[32] = {};
    GetWindowTextA(reinterpret_cast<HWND>(lParam), text, sizeof text);
    Heard.push_back(std::string("clicked ") + text + " " + std::to_string(LOWORD(DWORD(wParam))));
    // A handled click returns without default processing; every other message, recorded or not,
    // falls through to DefWindowProcA.
    return 0;
  }
  if (message == WM_USER)
    Heard.push_back("posted " + std::to_string(wParam));
  if (message == WM_SHOWWINDOW)
    Heard.push_back(std::string(wParam ? "showing" : "hiding") +
                    (IsWindowVisible(window) ? " visible" : " hidden"));
  return DefWindowProcA(window, message, wParam, lParam);
}

struct Dialog {
  HWND window, ok, cancel, other;
  Dialog(const char *title) {
    // The static local registers the class once per process; later Dialogs reuse it and only
    // recheck the stored result.
    static const bool registered = [] {
      WNDCLASSA c{};
      c.lpfnWndProc = &DialogProcedure;
      c.lpszClassName = "TestDialog";
      return RegisterClassA(&c) != 0;
    }();
    EXPECT_TRUE(registered);
    // No WS_VISIBLE, so the dialog starts hidden, which the visibility and ShowWindow checks rely
    // on.
    window = CreateWindowExA(0, "TestDialog", title, WS_POPUP | WS_CAPTION, 10, 20, 200, 100,
                             nullptr, nullptr, nullptr, nullptr);
    // Creation order ok, other, cancel is the child order FindWindowExA walks.
    ok = Child("&Ok", BS_DEFPUSHBUTTON, IDOK);
    other = Child("&Printer...", BS_PUSHBUTTON, 7);
    cancel = Child("Cancel", BS_PUSHBUTTON, IDCANCEL);
  }
  ~Dialog() { DestroyWindow(window); }
  HWND Child(const char *text, DWORD style, int id) {
    // A child window's id travels in the HMENU argument.
    return CreateWindowExA(0, "Button", text, WS_CHILD | WS_VISIBLE | style, 0, 0, 75, 25, window,
                           reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
  }
};

} // namespace

TEST(WindowModel, FindsWindowsByClassAndTitleWithoutRegardToCase) {
  Dialog d("Quick Print");
  EXPECT_EQ(FindWindowA(nullptr, "QUICK print"), d.window); // hidden windows count
  EXPECT_EQ(FindWindowA("testdialog", nullptr), d.window);
  EXPECT_EQ(FindWindowA("Button", nullptr), nullptr); // children are not top level
  EXPECT_EQ(FindWindowExA(d.window, nullptr, "Button", "&Printer..."), d.other);
  // With no child to start after, the first Button child, ok, is found; starting after ok gives
  // other, and after cancel, the last, gives none.
  EXPECT_EQ(FindWindowExA(d.window, nullptr, "Button", nullptr), d.ok);
  EXPECT_EQ(FindWindowExA(d.window, d.ok, "Button", nullptr), d.other);
  EXPECT_EQ(FindWindowExA(d.window, d.cancel, "Button", nullptr), nullptr);
  // The title is compared whole, so the ampersand must be included.
  EXPECT_EQ(FindWindowExA(d.window, nullptr, "Button", "Printer..."), nullptr);
  char name[16];
  // Returns the copied length without the terminating NUL.
  EXPECT_EQ(GetClassNameA(d.ok, name, sizeof name), 6);
  EXPECT_STREQ(name, "Button");
  EXPECT_EQ(GetParent(d.ok), d.window);
  EXPECT_TRUE(IsWindowVisible(d.ok));
  EXPECT_FALSE(IsWindowVisible(d.window));
  // ShowWindow returns the earlier visibility: false while hidden, then true once shown.
  EXPECT_FALSE(ShowWindow(d.window, SW_SHOWNORMAL));
  EXPECT_TRUE(ShowWindow(d.window, SW_HIDE));
}

// What a window does when told it is shown or hidden is done before the
// change, so that no other thread sees it shown before then; only a change
// tells it.
TEST(WindowModel, AWindowHearsOfBeingShownOrHiddenBeforeTheChange) {
  Dialog d("Shown");
  Heard.clear();
  ShowWindow(d.window, SW_SHOW);
  // The second SW_SHOW changes nothing, so the window hears nothing.
  ShowWindow(d.window, SW_SHOW);
  ShowWindow(d.window, SW_HIDE);
  // "showing hidden" proves the message arrived while the window was still hidden.
  EXPECT_EQ(Heard, (std::vector<std::string>{"showing hidden", "hiding visible"}));
  EXPECT_FALSE(IsWindowVisible(d.window));
}

TEST(WindowModel, ButtonsClickAndDialogKeysPressTheirButtons) {
  Dialog d("Keys");
  Heard.clear();
  SendMessageA(d.other, WM_LBUTTONDOWN, 0, 0); // pressed, not yet a click
  EXPECT_EQ(SendMessageA(d.other, BM_GETSTATE, 0, 0), LRESULT(BST_PUSHED));
  EXPECT_TRUE(Heard.empty());
  // Release after a press completes the click, giving the first recorded line with id 7.
  SendMessageA(d.other, WM_LBUTTONUP, 0, 0);
  SendMessageA(d.ok, BM_CLICK, 0, 0);
  // Return presses the default push button, ok; Escape presses the IDCANCEL button.
  SendMessageA(d.window, WM_KEYDOWN, VK_RETURN, 0);
  SendMessageA(d.other, WM_KEYDOWN, VK_ESCAPE, 0); // keys on a control reach the dialog
  EXPECT_EQ(Heard, (std::vector<std::string>{"clicked &Printer... 7", "clicked &Ok 1",
                                             "clicked &Ok 1", "clicked Cancel 2"}));
}

TEST(WindowModel, PostedMessagesReachTheProcedureThroughTheQueue) {
  Dialog d("Posts");
  Heard.clear();
  EXPECT_TRUE(PostMessageA(d.window, WM_USER, 5, 0));
  // Posting only queues the message; the procedure runs when the message is dispatched.
  EXPECT_TRUE(Heard.empty());
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&msg);
  EXPECT_EQ(Heard, (std::vector<std::string>{"posted 5"}));
}

TEST(WindowModel, DestroyingAWindowEndsItsChildrenAndClosingDestroys) {
  auto *d = new Dialog("Gone");
  const HWND window = d->window, ok = d->ok;
  // Default handling of WM_CLOSE destroys the window, and destroying it takes its children too.
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindow(ok));
  EXPECT_FALSE(PostMessageA(ok, WM_USER, 0, 0));
  EXPECT_EQ(FindWindowA(nullptr, "Gone"), nullptr);
  // The destructor then calls DestroyWindow on a handle already destroyed by the close.
  delete d;
}

TEST(WindowModel, MessageBoxesAreLoggedAndAnsweredWithTheDefaultButton) {
  // Without a set answer a box returns its default button: IDOK for MB_OK, IDNO for MB_YESNO with
  // MB_DEFBUTTON2.
  EXPECT_EQ(MessageBoxA(nullptr, "Saved.", "Install", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Install", MB_YESNO | MB_DEFBUTTON2), IDNO);
  ql::SetMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "Retry?", "Install", MB_RETRYCANCEL), IDCANCEL);
  // Zero goes back to answering with the default button.
  ql::SetMessageBoxAnswer(0);
  // Each answered box is logged as "caption: text" on a line of its own.
  EXPECT_NE(ql::AnsweredMessageBoxes().find("Install: Go on?\n"), std::string::npos);
}
