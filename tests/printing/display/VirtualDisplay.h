#pragma once
// A virtual X server of the test program's own (Xvfb), made the process's
// DISPLAY; screenshots through ImageMagick's import; pointer and keys
// through XTest.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

class VirtualDisplay {
public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0)
      return;
    const std::string fd = std::to_string(fds[1]);
    const char *argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen", "0",
                          "800x600x24", "-nolisten",  "tcp",      nullptr};
    const pid_t parent = getpid();
    server_ = fork();
    if (server_ == 0) {
      // The server ends with the test program, however that ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent)
        _exit(1);
      close(fds[0]);
      execvp("Xvfb", const_cast<char **>(argv));
      _exit(127);
    }
    if (server_ < 0)
      server_ = 0;
    close(fds[1]);
    // The server writes its display number and a line break once it runs.
    char number[16] = {};
    ssize_t n = 0;
    while (server_ && size_t(n) < sizeof number - 1 && (n == 0 || number[n - 1] != '\n')) {
      const ssize_t got = read(fds[0], number + n, sizeof number - 1 - size_t(n));
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      n += got;
    }
    close(fds[0]);
    if (n <= 0)
      return;
    name_ = ":" + std::string(number, size_t(n));
    while (!name_.empty() && (name_.back() == '\n' || name_.back() == ' '))
      name_.pop_back();
    setenv("DISPLAY", name_.c_str(), 1);
    input_ = XOpenDisplay(name_.c_str());
  }
  // One server for the whole test program: the window system keeps its
  // connection to the first display it met.
  static VirtualDisplay &Shared() {
    static VirtualDisplay display;
    if (display.Running())
      setenv("DISPLAY", display.name_.c_str(), 1);
    return display;
  }
  ~VirtualDisplay() {
    if (input_)
      XCloseDisplay(input_);
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay &) = delete;
  VirtualDisplay &operator=(const VirtualDisplay &) = delete;

  bool Running() const { return input_ != nullptr; }
  static bool CanPhotograph() { return std::system("command -v import >/dev/null 2>&1") == 0; }

  void Click(int x, int y) {
    XTestFakeMotionEvent(input_, 0, x, y, 0);
    XTestFakeButtonEvent(input_, 1, True, 0);
    XTestFakeButtonEvent(input_, 1, False, 20);
    XFlush(input_);
  }
  void Key(KeySym key, int x, int y) {
    XTestFakeMotionEvent(input_, 0, x, y, 0); // the focus follows the pointer
    const KeyCode code = XKeysymToKeycode(input_, key);
    XTestFakeKeyEvent(input_, code, True, 20);
    XTestFakeKeyEvent(input_, code, False, 20);
    XFlush(input_);
  }

  // The whole screen, as rows of RGB pixels.
  struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool Dark(int x, int y) const { return Sum(x, y) < 3 * 100; }
    bool Near(int x, int y, int r, int g, int b) const {
      const unsigned char *p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      return std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24;
    }
    int Sum(int x, int y) const {
      const unsigned char *p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      return p[0] + p[1] + p[2];
    }
    // Pixels of a rectangle that pass the test.
    template <typename F> int Count(int x, int y, int w, int h, F &&test) const {
      int n = 0;
      for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
          n += test(i, j) ? 1 : 0;
      return n;
    }
  };
  Shot Photograph(const std::string &file) const {
    Shot shot;
    const std::string command = "import -window root -depth 8 ppm:'" + file + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
      return shot;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> shot.width >> shot.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255)
      return Shot{};
    shot.rgb.resize(size_t(shot.width) * size_t(shot.height) * 3);
    in.read(reinterpret_cast<char *>(shot.rgb.data()), std::streamsize(shot.rgb.size()));
    return shot;
  }

private:
  pid_t server_ = 0;
  std::string name_;
  Display *input_ = nullptr;
};
