/*
 * Shows no window. Each message box becomes a "caption: text" line written to standard error and
 * added to a log, and it returns either a preset answer or the box's default button.
 */
#include "platform/shell/WinUser.h"

#include <iostream>
#include <mutex>

namespace {

struct MessageBoxLog {
  std::mutex lock;
  int answer = 0;
  std::string answered;
};

MessageBoxLog &Log() {
  static MessageBoxLog log;
  return log;
}

// The buttons of each kind of box, in order.
int DefaultAnswer(UINT type) {
  // Rows follow the button-set value in the low four bits of type; columns follow the
  // default-button value in bits 8 to 11.
  static const int buttons[][3] = {{IDOK, IDOK, IDOK},           {IDOK, IDCANCEL, IDCANCEL},
                                   {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
                                   {IDYES, IDNO, IDNO},          {IDRETRY, IDCANCEL, IDCANCEL}};
  const UINT kind = type & 0xF;
  const UINT which = (type >> 8) & 0xF;
  if (kind >= std::size(buttons))
    return IDOK;
  // For example, type 0x104 is yes/no with the second button as default and gives IDNO. An unknown
  // button set gives IDOK, and a default value above 2 gives the first button.
  return buttons[kind][which < 3 ? which : 0];
}

} // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  auto &log = Log();
  std::lock_guard guard(log.lock);
  const std::string line = std::string(caption ? caption : "Error") + ": " + (text ? text : "");
  std::cerr << line << "\n";
  log.answered += line + "\n";
  // An answer of 0 from SetMessageBoxAnswer means default buttons again.
  return log.answer ? log.answer : DefaultAnswer(type);
}

namespace ql {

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
