// Real printed pages: the text of each page comes back as characters at
// the printed size, inside the page, with pictures cut out of the page.
#include "engine/conversion/PageRenderer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>

#include "common/UGlobal.h"
#include "platform/registry/WinRegistry.h"
#include "platform/vcl/Classes.h"
#include "tests/conversion/render/page/PageFixture.h"
#include "tests/support/CorpusPath.h"

namespace {

// The visible text of the body lines: tags removed, references decoded to
// one character each.
std::string VisibleText(const std::vector<std::string> &lines) {
  std::string all;
  for (const auto &l : lines) {
    if (l.find("<div class=ts") != 0)
      continue;
    std::string t = std::regex_replace(l, std::regex("<[^>]*>"), "");
    t = std::regex_replace(t, std::regex("&#[0-9]+;|&[a-z0-9]+;"), "_");
    all += t + "\n";
  }
  return all;
}

// The text as a browser shows it: tags removed, character references and
// blank entities decoded.
std::string ShownText(const std::vector<std::string> &lines) {
  std::string all;
  const std::regex reference("&#([0-9]+);");
  for (const auto &l : lines) {
    if (l.find("<div class=ts") != 0)
      continue;
    std::string t = std::regex_replace(l, std::regex("<[^>]*>"), "");
    t = std::regex_replace(t, std::regex("&nbsp;"), " ");
    std::string decoded;
    std::smatch m;
    while (std::regex_search(t, m, reference)) {
      decoded += m.prefix().str() + static_cast<char>(std::stoi(m[1]));
      t = m.suffix().str();
    }
    all += decoded + t + "\n";
  }
  return all;
}

// The most frequent font size of the page's font rules.
int BodyFontSize(const std::vector<std::string> &rules) {
  std::map<int, int> count;
  const std::regex size("font-size:([0-9]+)px;");
  for (const auto &r : rules) {
    std::smatch m;
    if (std::regex_search(r, m, size))
      ++count[std::stoi(m[1])];
  }
  int best = 0, seen = 0;
  for (const auto &[px, n] : count)
    if (n > seen)
      best = px, seen = n;
  return best;
}

// A line of each page as printed, and the size of its body text at 96
// pixels per inch. Pages 1 to 5 are glyph-index text in a font asked for
// by cell height (Courier New, 42 of 300 dpi: 8.9 points); 6 to 8 carry
// character text in Verdana of 34 at 300 dpi (8.2 points).
struct PrintedPage {
  const char *file;
  const char *line;
  int px;
};
const PrintedPage Expected[] = {
    {"EMFSpool_0000.emf", "Hello World", 19},
    {"EMFSpool_0001.emf", "Imports System.ServiceProcess", 12},
    {"EMFSpool_0002.emf", "With ShadowFile", 12},
    {"EMFSpool_0003.emf", "Imports System.IO", 12},
    {"EMFSpool_0004.emf", "dwStartTime = shadowFileReader.ReadInt32", 12},
    {"EMFSpool_0005.emf", "If offPort > 0 Then", 12},
    {"EMFSpool_0006.emf", "Listens to the file system change notifications", 11},
    {"EMFSpool_0007.emf", "For a list of initial property values", 11},
    {"EMFSpool_0008.emf", "FileSystemWatcher watcher = new FileSystemWatcher();", 11},
};

TEST(PrintedPages, TextComesBackReadableAtPrintedSize) {
  const auto pages = CorpusFiles("emf/printed");
  if (pages.empty())
    GTEST_SKIP() << "corpus not present";
  TempMachine machine;
  ASSERT_TRUE(SetProductRoot(machine));
  int pageNo = 0;
  for (const std::string &file : pages) {
    ++pageNo;
    const std::string outHost = machine.scratch() + "/out" + std::to_string(pageNo);
    std::filesystem::create_directories(outHost);
    TStringList body;
    TStringList styles;
    const TPageResult rendered =
        RenderPrintedPage(ql::ToWindowsPath(file), ql::ToWindowsPath(outHost) + "\\", body, styles);
    const int32_t result = rendered.Code;
    const POINT extent = rendered.Extent;
    ASSERT_EQ(result, 0) << file;
    // The paper at 96 pixels per inch, whatever the printer's resolution
    // (A4 is 794 x 1123).
    EXPECT_GT(extent.x, 700) << file;
    EXPECT_LT(extent.x, 800) << file;
    EXPECT_GT(extent.y, 1000) << file;
    EXPECT_LT(extent.y, 1130) << file;
    std::vector<std::string> lines, rules;
    for (int i = 0; i < body.Count(); ++i)
      lines.push_back(body.Strings(i));
    for (int i = 0; i < styles.Count(); ++i)
      rules.push_back(styles.Strings(i));
    const std::string text = VisibleText(lines);
    const std::string name = std::filesystem::path(file).filename().string();
    for (const PrintedPage &e : Expected) {
      if (name != e.file)
        continue;
      EXPECT_NE(ShownText(lines).find(e.line), std::string::npos) << file << "\n" << text;
      EXPECT_EQ(BodyFontSize(rules), e.px) << file;
    }
    int letters = 0, odd = 0;
    for (unsigned char ch : text) {
      if (std::isalnum(ch) || ch == ' ' || ch == '\n' || ch == '_' || ch == '.' || ch == ',')
        ++letters;
      else
        ++odd;
    }
    if (text.empty())
      continue; // a page of pictures and lines only
    EXPECT_GT(letters, 10 * odd) << file << "\n" << text.substr(0, 400);
    // Font sizes of a printed page lie between 5 and 60 pixels.
    const std::regex size("font-size:([0-9]+)px;");
    for (const auto &r : rules) {
      std::smatch m;
      if (std::regex_search(r, m, size)) {
        const int px = std::stoi(m[1]);
        EXPECT_GE(px, 5) << file << " " << r;
        EXPECT_LE(px, 60) << file << " " << r;
      }
    }
    // Every line lies on the page.
    const std::regex pos(
        "\\.ts1p[0-9]+\\{position:absolute;left:(-?[0-9]+)px;top:(-?[0-9]+)px;\\}");
    for (const auto &r : rules) {
      std::smatch m;
      if (std::regex_search(r, m, pos)) {
        EXPECT_GE(std::stoi(m[1]), 0) << file << r;
        EXPECT_LT(std::stoi(m[1]), extent.x) << file << r;
        EXPECT_GE(std::stoi(m[2]), 0) << file << r;
        EXPECT_LT(std::stoi(m[2]), extent.y) << file << r;
      }
    }
    if (std::getenv("QL_SHOW_PAGES"))
      std::printf("== %s\n%s\n", file.c_str(), text.substr(0, 600).c_str());
  }
}

} // namespace
