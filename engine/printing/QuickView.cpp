#include "engine/printing/QuickView.h"

bool QuickViewPrint(HWND, const std::string &) {
  return false;
}
