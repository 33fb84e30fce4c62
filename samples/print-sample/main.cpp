// print-sample: prints a sample document (three page designs: headings, text
// in several faces and sizes, a ruled table, a picture, an address and a web
// address; repeated in turn for longer documents) to the product's virtual
// printer, as any program prints. The
// printer is added, spooling into the product's spool folder, when the
// machine does not have it yet.
#include "common/UGlobal.h"
#include "platform/base/WinMessageText.h"
#include "platform/fs/WinFiles.h"
#include "platform/gdi/GdiBitmaps.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiText.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/spooler/WinSpool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// a * b / c rounded to the nearest, as the system's MulDiv does.
int ScaleRounded(int a, int b, int c) {
  // Multiplies in 64 bits so that a * b cannot overflow an int, then rounds half away from zero:
  // ScaleRounded(11, 96, 72) gives (1056 + 36) / 72 = 15, where plain division would give 14.
  long long p = static_cast<long long>(a) * b;
  long long half = c / 2;
  return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}

// Tests for the printer by opening a handle to it by name and closing it at once; any failure to
// open counts as absent.
bool PrinterExists(const std::string &name) {
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(name.c_str()), &h, nullptr))
    return false;
  ClosePrinter(h);
  return true;
}

// The product's printer spools into the product's spool folder, where the
// engine picks printed jobs up.
bool EnsurePrinter(const std::string &name) {
  // Only an absent printer is added; an existing one is used as it is.
  if (PrinterExists(name))
    return true;
  const std::string spool = GetSpoolFolder();
  // The result is not checked: the folder may already exist, and a real failure shows up as the
  // error from adding the printer.
  CreateDirectoryA(spool.c_str(), nullptr);
  // A nonzero result is a system error code, which is turned into text for the message.
  const DWORD error = ql::spool::AddLocalPrinter(name, spool, true);
  if (error) {
    std::cerr << "print-sample: cannot add printer \"" << name << "\": " << ql::ErrorWithText(error)
              << "\n";
    return false;
  }
  return true;
}

// A font selected into the DC for as long as the object lives.
class ScopedFont {
public:
  ScopedFont(HDC dc, const char *face, int points, int dpi, bool bold = false, bool italic = false)
      : dc_(dc) {
    LOGFONTA lf{};
    // lfHeight is negative so that GDI matches the character height rather than the cell height;
    // 12 points at 300 dpi give -50 pixels.
    lf.lfHeight = -ScaleRounded(points, dpi, 72);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = ANSI_CHARSET;
    // At most LF_FACESIZE - 1 characters are copied, and the zeroed LOGFONTA keeps the name
    // terminated.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    font_ = CreateFontIndirectA(&lf);
    old_ = SelectObject(dc_, font_);
  }
  // Puts back the font that was selected before and only then deletes this one, because a font
  // still selected into a DC must not be deleted.
  ~ScopedFont() {
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }
  // Copying is deleted because two objects would then restore and delete the same font twice.
  ScopedFont(const ScopedFont &) = delete;
  ScopedFont &operator=(const ScopedFont &) = delete;

private:
  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Writes lines of text downwards from a left margin; y is the top of the
// next line.
class Writer {
public:
  // left and top are in device pixels; dpi converts point sizes into pixels.
  Writer(HDC dc, int dpi, int left, int top) : dc_(dc), dpi_(dpi), left_(left), y_(top) {}

  void Line(const char *face, int points, const std::string &text, bool bold = false,
            bool italic = false, COLORREF colour = RGB(0, 0, 0)) {
    // The font lives only for this call, so each line can have its own face, size and style.
    ScopedFont font(dc_, face, points, dpi_, bold, italic);
    SetTextColor(dc_, colour);
    TextOutA(dc_, left_, y_, text.c_str(), static_cast<int>(text.size()));
    // Advances by 1.4 times the size plus one point: 12 points give 168 / 10 + 1 = 17 points,
    // which is 71 pixels at 300 dpi.
    y_ += ScaleRounded(points * 14 / 10 + 1, dpi_, 72);
  }
  void Gap(int points) { y_ += ScaleRounded(points, dpi_, 72); }
  int Y() const { return y_; }
  void SetY(int y) { y_ = y; }
  int Left() const { return left_; }

private:
  HDC dc_;
  int dpi_;
  int left_;
  int y_;
};

// Holds the page geometry in device pixels of the printer DC: width and height are the printable
// area, and margin is used on every side.
struct Page {
  HDC dc;
  int dpi;
  int width;
  int height;
  int margin;
  int number = 1; // page being printed, and the document's page count
  int count = 3;
};

// Draws the page number in grey italics half a margin above the bottom edge, with a rule dpi / 20
// pixels above the top of the text. At 300 dpi the margin is 225, so the text starts 112 pixels
// above the bottom.
void Footer(const Page &p) {
  ScopedFont font(p.dc, "Arial", 9, p.dpi, false, true);
  SetTextColor(p.dc, RGB(96, 96, 96));
  const std::string text =
      "Quenlith Sample - page " + std::to_string(p.number) + " of " + std::to_string(p.count);
  const int y = p.height - p.margin / 2;
  TextOutA(p.dc, p.margin, y, text.c_str(), static_cast<int>(text.size()));
  MoveToEx(p.dc, p.margin, y - p.dpi / 20, nullptr);
  LineTo(p.dc, p.width - p.margin, y - p.dpi / 20);
}

void PageOne(const Page &p) {
  // The Writer places each line below the previous one, starting at the top margin.
  Writer w(p.dc, p.dpi, p.margin, p.margin);
  w.Line("Arial", 24, "Quenlith Sample Document", true, false, RGB(0, 51, 153));
  w.Line("Arial", 12, "A short tour of printed text, tables and pictures", false, true);
  w.Gap(12);
  w.Line("Arial", 16, "1. Introduction", true);
  w.Line("Times New Roman", 12, "This document was printed to the virtual printer by an ordinary");
  w.Line("Times New Roman", 12,
         "program. Every page becomes a web page with its text kept as text,");
  w.Line("Times New Roman", 12, "so that it can be found, copied and read on any screen.");
  w.Gap(8);
  w.Line("Times New Roman", 12, "Some words are in bold, some are in italics:", false, false);
  w.Line("Times New Roman", 12, "Bold text stands out from the paragraph.", true);
  w.Line("Times New Roman", 12, "Italic text gives a quiet emphasis.", false, true);
  w.Line("Times New Roman", 12, "Bold italic text does both at once.", true, true);
  w.Gap(8);
  w.Line("Arial", 16, "2. Fonts and sizes", true);
  w.Line("Arial", 10, "Arial at 10 points: The quick brown fox jumps over the lazy dog.");
  w.Line("Arial", 14, "Arial at 14 points: The quick brown fox.");
  w.Line("Times New Roman", 11, "Times New Roman at 11 points: Pack my box with five dozen jugs.");
  w.Line("Times New Roman", 18, "Times New Roman at 18 points.");
  w.Line("Courier New", 10, "Courier New at 10 points: int main() { return 0; }");
  w.Line("Courier New", 12, "Courier New at 12 points: 0123456789");
  w.Gap(8);
  w.Line("Arial", 12, "Coloured text: red,", false, false, RGB(204, 0, 0));
  w.Line("Arial", 12, "green", false, false, RGB(0, 128, 0));
  w.Line("Arial", 12, "and blue.", false, false, RGB(0, 0, 204));
  Footer(p);
}

// A table of rows and columns with its rules drawn as lines around a
// shaded header.
void Table(const Page &p, int top) {
  const std::vector<std::vector<std::string>> rows = {
      {"Item", "Quantity", "Price", "Total"},     {"Paper, A4, 500 sheets", "4", "5.20", "20.80"},
      {"Toner cartridge", "1", "64.00", "64.00"}, {"Envelopes, C5", "100", "0.08", "8.00"},
      {"Labels", "2", "7.50", "15.00"},           {"Sum", "", "", "107.80"},
  };
  // Column c spans columns[c] to columns[c + 1] per cent, so five edges give four columns; with a
  // text width of 2000 pixels the second column runs from 900 to 1240.
  const int columns[] = {0, 45, 62, 80, 100}; // per cent of the text width
  const int width = p.width - 2 * p.margin;
  // Rows are 22 points high; PageTwo relies on this height and on the six rows to leave room below
  // the table.
  const int rowHeight = ScaleRounded(22, p.dpi, 72);
  const int bottom = top + rowHeight * static_cast<int>(rows.size());
  // x(c) is the left edge of column c in pixels, and x(4) is the right edge of the table.
  auto x = [&](int c) { return p.margin + width * columns[c] / 100; };

  HBRUSH shade = CreateSolidBrush(RGB(220, 230, 245));
  HGDIOBJ oldBrush = SelectObject(p.dc, shade);
  // The pen is a hundredth of an inch wide; below 100 dpi the width is 0, which GDI draws as one
  // pixel.
  HPEN pen = CreatePen(PS_SOLID, p.dpi / 100, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(p.dc, pen);
  // The header is filled with the shaded brush first; the outer frame is then drawn with the null
  // brush so that it does not paint over the header.
  Rectangle(p.dc, x(0), top, x(4), top + rowHeight);
  SelectObject(p.dc, GetStockObject(NULL_BRUSH));
  Rectangle(p.dc, x(0), top, x(4), bottom);
  // Rules between rows start at row 1, because the frame already draws the top and bottom edges;
  // the columns likewise start at 1.
  for (size_t r = 1; r < rows.size(); ++r) {
    MoveToEx(p.dc, x(0), top + rowHeight * static_cast<int>(r), nullptr);
    LineTo(p.dc, x(4), top + rowHeight * static_cast<int>(r));
  }
  for (int c = 1; c < 4; ++c) {
    MoveToEx(p.dc, x(c), top, nullptr);
    LineTo(p.dc, x(c), bottom);
  }
  // The old pen and brush are selected again before deleting, because selected GDI objects must
  // not be deleted.
  SelectObject(p.dc, oldPen);
  SelectObject(p.dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(shade);

  SetTextColor(p.dc, RGB(0, 0, 0));
  const int pad = ScaleRounded(4, p.dpi, 72);
  for (size_t r = 0; r < rows.size(); ++r) {
    // The header row and the last row, the sum, are bold.
    const bool bold = r == 0 || r + 1 == rows.size();
    ScopedFont font(p.dc, "Arial", 11, p.dpi, bold);
    for (int c = 0; c < 4; ++c) {
      const std::string &text = rows[r][static_cast<size_t>(c)];
      // Each cell is inset by pad (4 points) on every side, and ETO_CLIPPED cuts off text that
      // runs past it, so a long item cannot spill into the next column.
      RECT cell{x(c) + pad, top + rowHeight * static_cast<LONG>(r) + pad, x(c + 1) - pad,
                top + rowHeight * static_cast<LONG>(r + 1) - pad};
      ExtTextOutA(p.dc, cell.left, cell.top, ETO_CLIPPED, &cell, text.c_str(),
                  static_cast<UINT>(text.size()), nullptr);
    }
  }
}

void PageTwo(const Page &p) {
  Writer w(p.dc, p.dpi, p.margin, p.margin);
  w.Line("Arial", 18, "3. A table", true, false, RGB(0, 51, 153));
  w.Line("Times New Roman", 12, "The order below is drawn with lines and rectangles; its cells");
  w.Line("Times New Roman", 12, "hold text in Arial, the header and the sum in bold.");
  w.Gap(10);
  Table(p, w.Y());
  // Moves below the table, which is six rows of 22 points, and adds 24 points of space; at 300 dpi
  // ScaleRounded(156, 300, 72) is 650 pixels. This must follow any change to the table's rows or
  // row height.
  w.SetY(w.Y() + ScaleRounded(22 * 6 + 24, p.dpi, 72));
  w.Line("Arial", 16, "4. Notes", true);
  w.Line("Times New Roman", 12, "Prices are in euros and include the delivery to the office.");
  w.Line("Courier New", 10, "Order number: QS-2026-0042", false, false, RGB(64, 64, 64));
  Footer(p);
}

// A colourful 24-bit picture made in code: a hue sweep across, darker
// towards the bottom, with a white disc.
std::vector<BYTE> Picture(int width, int height) {
  // DIB rows are padded to a multiple of four bytes: 160 pixels give 480 bytes unchanged, while 5
  // pixels would give 15 bytes, rounded up to 16.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<BYTE> bits(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
  for (int row = 0; row < height; ++row) {
    // shade falls from 255 on the bottom row to 129 on the top row of a 100-row picture.
    const int shade = 255 - row * 128 / height; // bottom-up rows: row 0 is the bottom
    for (int col = 0; col < width; ++col) {
      // h runs over six sectors of 256 steps across the width; h / 256 picks the sector and f the
      // place within it. At width 160, column 40 gives h = 384: sector 1, f = 128, so r = 127 and
      // g = 255.
      const int h = col * 6 * 256 / width;
      const int f = h % 256;
      int r = 0, g = 0, b = 0;
      switch (h / 256) {
      case 0:
        r = 255, g = f;
        break;
      case 1:
        r = 255 - f, g = 255;
        break;
      case 2:
        g = 255, b = f;
        break;
      case 3:
        g = 255 - f, b = 255;
        break;
      case 4:
        r = f, b = 255;
        break;
      default:
        r = 255, b = 255 - f;
        break;
      }
      const int dx = col - width / 2, dy = row - height / 2;
      // Pixels closer to the centre than height / 5 (20 rows for a height of 100) are white, which
      // makes the disc.
      const bool disc = dx * dx + dy * dy < (height / 5) * (height / 5);
      BYTE *px = &bits[static_cast<size_t>(row * stride + col * 3)];
      // Bytes go in blue, green, red order. A full channel gives 255 * 128 / 255 + 63 = 191 on the
      // bottom row (shade 255) and 191 + 32 = 223 on the top row (shade 129), so low rows are
      // darker.
      px[0] = static_cast<BYTE>(disc ? 255 : b * (255 - shade / 2) / 255 + shade / 4);
      px[1] = static_cast<BYTE>(disc ? 255 : g * (255 - shade / 2) / 255 + shade / 4);
      px[2] = static_cast<BYTE>(disc ? 255 : r * (255 - shade / 2) / 255 + shade / 4);
    }
  }
  return bits;
}

void DrawPicture(const Page &p, int left, int top, int width, int height) {
  const int w = 160, h = 100;
  std::vector<BYTE> bits = Picture(w, h);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A positive height makes a bottom-up bitmap, which matches Picture's row 0 being the bottom
  // row.
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(bits.size());
  // A frame behind the picture, then the picture over it.
  HBRUSH frame = CreateSolidBrush(RGB(40, 40, 40));
  HGDIOBJ old = SelectObject(p.dc, frame);
  // The border is a fiftieth of an inch plus one pixel, 7 pixels at 300 dpi. PatBlt fills a
  // rectangle that much larger on each side, and the picture drawn over it leaves only the border
  // showing.
  const int border = p.dpi / 50 + 1;
  PatBlt(p.dc, left - border, top - border, width + 2 * border, height + 2 * border, PATCOPY);
  SelectObject(p.dc, old);
  DeleteObject(frame);
  // Stretches the 160 by 100 bitmap to the requested size in device pixels.
  StretchDIBits(p.dc, left, top, width, height, 0, 0, w, h, bits.data(), &info, DIB_RGB_COLORS,
                SRCCOPY);
}

void PageThree(const Page &p) {
  Writer w(p.dc, p.dpi, p.margin, p.margin);
  w.Line("Arial", 18, "5. A picture", true, false, RGB(0, 51, 153));
  w.Line("Times New Roman", 12, "The picture below is a bitmap drawn by the program itself.");
  w.Gap(10);
  // Keeps the bitmap's 1.6 aspect ratio: 900 by 562 pixels at 300 dpi.
  const int width = p.dpi * 3, height = p.dpi * 15 / 8; // 3 by 1.875 inches
  DrawPicture(p, p.margin, w.Y(), width, height);
  // The Writer does not track the picture, so y is moved below it by hand, with a quarter inch of
  // space.
  w.SetY(w.Y() + height + p.dpi / 4);
  w.Line("Times New Roman", 10, "Figure 1: colours of the rainbow", false, true);
  w.Gap(12);
  w.Line("Arial", 16, "6. Contact", true);
  w.Line("Times New Roman", 12, "Quenlith Sample Office");
  w.Line("Times New Roman", 12, "12 Harbour Street");
  w.Line("Times New Roman", 12, "Lindenfeld 40213");
  w.Line("Times New Roman", 12, "Telephone: +49 211 555 0100");
  w.Gap(6);
  w.Line("Arial", 12, "Visit us at www.example.com", false, false, RGB(0, 0, 238));
  w.Line("Arial", 12, "or write to info@example.com", false, false, RGB(0, 0, 238));
  Footer(p);
}

int PrintSample(const std::string &printer, int count) {
  // The "WINSPOOL" driver together with a printer name gives a printer DC; the call fails when no
  // printer has that name.
  HDC dc = CreateDCA("WINSPOOL", printer.c_str(), nullptr, nullptr);
  if (!dc) {
    std::cerr << "print-sample: printer \"" << printer << "\" does not exist\n";
    return 1;
  }
  DOCINFOA info{sizeof(DOCINFOA), "Quenlith Sample.doc", nullptr, nullptr, 0};
  // A positive result is the spooler's job number, which is reported at the end; zero or less
  // means no document was started and no page is printed.
  const int job = StartDocA(dc, &info);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  // Falls back to 300 dpi when the device reports none, so that sizes never become zero; HORZRES
  // and VERTRES give the printable area in pixels.
  Page page{dc, dpi > 0 ? dpi : 300, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), 0};
  // Three quarters of an inch: 225 pixels at 300 dpi.
  page.margin = page.dpi * 3 / 4;
  page.count = count;
  bool ok = job > 0;
  // Longer documents repeat the three page designs in turn.
  void (*designs[])(const Page &) = {PageOne, PageTwo, PageThree};
  // Stops at the first page that fails to start or end, leaving ok false for the error path below.
  for (page.number = 1; ok && page.number <= count; ++page.number) {
    ok = StartPage(dc) > 0;
    if (ok) {
      // Text is drawn without filling its background, so the table's shaded header shows behind
      // the header text.
      SetBkMode(dc, TRANSPARENT);
      // Page 4 prints the first design again, page 5 the second, and so on.
      designs[(page.number - 1) % 3](page);
      ok = EndPage(dc) > 0;
    }
  }
  if (ok)
    ok = EndDoc(dc) > 0;
  // The error is read before AbortDoc and DeleteDC, which could change the last error.
  const DWORD error = ok ? 0 : GetLastError();
  // AbortDoc runs only when StartDoc succeeded, since otherwise there is no job to cancel.
  if (!ok && job > 0)
    AbortDoc(dc);
  DeleteDC(dc);
  if (!ok) {
    std::cerr << "print-sample: printing to \"" << printer
              << "\" failed: " << ql::ErrorWithText(error) << "\n";
    return 1;
  }
  std::cout << "job " << job << ": " << count << " pages of \"Quenlith Sample.doc\" sent to \""
            << printer << "\", spool folder " << ql::spool::PrinterSpoolHostFolder(printer) << "\n";
  return 0;
}

} // namespace

const char kUsage[] = "usage: print-sample [--pages N]   (1 <= N <= 9999)\n";

// Exit status 2 marks a usage error, as the help text states.
int UsageError(const std::string &what) {
  std::cerr << "print-sample: " << what << "\n" << kUsage;
  return 2;
}

int Help() {
  std::cout << kUsage
            << "\nPrints the sample document (N pages, 3 by default) to the product's virtual\n"
               "printer, which is added, spooling into the product's spool folder, when the\n"
               "machine does not have it yet.\n\n"
               "  --pages N   the number of pages\n"
               "  -h, --help  show this help\n"
               "  --version   show the version\n\n"
               "Exit status: 0 success, 1 failure, 2 usage error.\n"
               "The machine folder is $QL_MACHINE.\n";
  return 0;
}

// print-sample [--pages N]: N pages (default 3, at most 9999).
int main(int argc, char **argv) {
  int count = 3;
  // Arguments are read in order. Help and version end the program as soon as they are reached, and
  // when --pages is given more than once the last value counts.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help")
      return Help();
    if (arg == "--version") {
      std::cout << "print-sample " << QL_VERSION << "\n";
      return 0;
    }
    if (arg != "--pages")
      return UsageError("unknown argument " + arg);
    if (i + 1 == argc)
      return UsageError("--pages needs a number");
    char *end = nullptr;
    const long n = std::strtol(argv[++i], &end, 10);
    // Refuses an empty number, trailing characters and values outside 1 to 9999: "12x" stops at
    // the x, and "0" is below the range.
    if (!*argv[i] || *end || n < 1 || n > 9999)
      return UsageError("--pages takes a number from 1 to 9999, not \"" + std::string(argv[i]) +
                        "\"");
    count = int(n);
  }
  if (std::string problem = ProductProblem(true); !problem.empty()) {
    std::cerr << "print-sample: " << problem << "\n";
    return 1;
  }
  // Without Root the spool folder would be the program's own, where no
  // conversion looks.
  if (std::string problem = ProductKeyProblem(); !problem.empty()) {
    std::cerr << "print-sample: the product is not set up: " << problem
              << "; run setup in the program folder, or set Root to the product folder with "
                 "qlreg (see the README)\n";
    return 1;
  }
  const std::string printer = GetPrinterName();
  // CreateDCA fails for a printer that does not exist, so the printer has to be in place before
  // printing starts.
  if (!EnsurePrinter(printer))
    return 1;
  return PrintSample(printer, count);
}
