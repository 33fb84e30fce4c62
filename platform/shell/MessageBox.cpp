#include "platform/shell/WinUser.h"

#include <iostream>
#include <mutex>

namespace {

struct MessageBoxLog {
  std::mutex lock;
  int answer = 0;
  std::string answered;
  ql::MessageBoxPresenter presenter = nullptr;
};

MessageBoxLog &Log() {
  static MessageBoxLog log;
  return log;
}

// The buttons of each kind of box, in order.
int DefaultAnswer(UINT type) {
  static const int buttons[][3] = {{IDOK, IDOK, IDOK},           {IDOK, IDCANCEL, IDCANCEL},
                                   {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
                                   {IDYES, IDNO, IDNO},          {IDRETRY, IDCANCEL, IDCANCEL}};
  const UINT kind = type & 0xF;
  const UINT which = (type >> 8) & 0xF;
  if (kind >= std::size(buttons))
    return IDOK;
  return buttons[kind][which < 3 ? which : 0];
}

// A box's text as lines of standard error: CR LF ends lines, and the
// text's own last line end goes.
std::string AsLines(std::string text) {
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
    text.replace(at, 2, "\n");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

} // namespace

int MessageBoxA(HWND window, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string title = caption ? caption : "Error";
  auto &log = Log();
  ql::MessageBoxPresenter presenter = nullptr;
  {
    std::lock_guard guard(log.lock);
    presenter = log.presenter;
  }
  if (presenter)
    if (const int answer = presenter(window, text ? text : "", title, type))
      return answer;
  std::lock_guard guard(log.lock);
  const std::string line = title + ": " + AsLines(text ? text : "");
  std::cerr << line << "\n";
  log.answered += line + "\n";
  return log.answer ? log.answer : DefaultAnswer(type);
}

namespace ql {

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  auto &log = Log();
  std::lock_guard guard(log.lock);
  log.presenter = presenter;
}

void SetMessageBoxAnswer(int answer) {
  auto &log = Log();
  std::lock_guard guard(log.lock);
  log.answer = answer;
}

std::string AnsweredMessageBoxes() {
  auto &log = Log();
  std::lock_guard guard(log.lock);
  return log.answered;
}

} // namespace ql
