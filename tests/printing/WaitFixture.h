#pragma once
// Print runs that wait: a verb that never prints keeps the wait going until
// a helper thread acts on the wait window through the window model.
#include "engine/printing/PrintRun.h"
#include "platform/base/WinTime.h"
#include "platform/shell/WinUser.h"
#include "tests/printing/PrintingFixture.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

// Records when top-level windows are shown and hidden, without a display.
struct ShowRecorder final : ql::WindowWatcher {
  void WindowShown(HWND window, bool visible) override {
    if (GetParent(window))
      return;
    char text[64] = {};
    GetWindowTextA(window, text, sizeof text);
    std::lock_guard guard(lock);
    shown.push_back(std::string(visible ? "show " : "hide ") + text);
  }
  void WindowChanged(HWND) override {}
  void WindowDestroyed(HWND) override {}
  std::vector<std::string> Shown() {
    std::lock_guard guard(lock);
    return shown;
  }
  size_t Count() { return Shown().size(); }
  void Clear() {
    std::lock_guard guard(lock);
    shown.clear();
  }

private:
  std::mutex lock;
  std::vector<std::string> shown;
};

struct WaitFixture : PrintingFixture {
  std::string never;

  void SetUp() override {
    PrintingFixture::SetUp();
    TRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(registry.OpenKey(".never\\shell\\print\\command", true));
    registry.WriteString("", "true \"%1\"");
    never = TextFile("stuck.never", "never printed");
  }

  // The wait window once it is visible (null after timeout ms).
  static HWND VisibleWaitWindow(DWORD timeout = 10000) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeout) {
      HWND w = FindWindowA(nullptr, "Waiting...");
      if (w && IsWindowVisible(w))
        return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
  }

  // Runs a print run of the list inside StartPrint/StopPrint with the
  // helper beside it; the count, or -102 for the error of an unprinted file.
  int RunWithHelper(const std::string &list, const std::function<void()> &helper,
                    std::string *message = nullptr) {
    std::thread side(helper);
    int result = 0;
    StartPrint();
    try {
      result = PrintFiles(nullptr, list.c_str(), 0, 1, 0, 0, 1, nullptr);
    } catch (const EOleSysError &e) {
      result = -int(e.ErrorCode);
      if (message)
        *message = e.Message();
    }
    StopPrint();
    side.join();
    return result;
  }
};
