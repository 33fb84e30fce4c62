// The corpus's spool files become web pages that a real browser opens: every
// picture and navigation picture loads, the printed text is in the page, and
// the frameset's links lead to the pages. Skipped without Chromium or corpus.
#include "common/QLServerLocal.h"
#include "common/UGlobal.h"
#include "engine/conversion/ConversionExport.h"
#include "engine/jobstore/JobStoreExports.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"
#include "tests/support/CorpusPath.h"
#include "tests/support/TempMachine.h"
#include "tools/navimages/NavigationPictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Run(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

bool HaveChromium() {
  return std::system("command -v chromium >/dev/null 2>&1") == 0;
}

// The text of the page's body as a browser shows it, and the pictures that
// did not load, read through a probe page that opens it in a frame.
struct TProbe {
  int images = -1;
  std::string bad;
  std::string text;
  std::string fonts = "?"; // links whose font is not their line's
  int tops = -1;           // elements with the id "top"
};

TProbe OpenInChromium(const fs::path &page, const fs::path &work) {
  fs::path probe = work / "probe.html";
  std::ofstream(probe) << "<html><body><iframe id=f src=\"file://" << page.string()
                       << "\"></iframe><pre id=out>waiting</pre><script>"
                          "document.getElementById('f').onload=function(){"
                          "var d=this.contentDocument,bad=[];"
                          "for(const i of d.images){if(!(i.complete&&i.naturalWidth>0))"
                          "bad.push(i.getAttribute('src'));}"
                          "var fonts=[],f=function(e){return getComputedStyle(e).fontFamily;};"
                          "for(const a of d.querySelectorAll('div[class^=ts] a')){"
                          "var s=a.closest('div').querySelector('span');"
                          "if(!s||f(a)!=f(s))fonts.push(a.textContent+':'+f(a));}"
                          "document.getElementById('out').textContent='IMAGES '+d.images.length+"
                          "'\\nBAD '+bad.join(',')+'\\nFONTS '+fonts.join(',')+'\\nTOPS '+"
                          "d.querySelectorAll('[id=top]').length+"
                          "'\\nTEXT '+d.body.innerText+'\\nEND';};"
                          "</script></body></html>";
  std::string dom =
      Run("chromium --headless --no-sandbox --disable-gpu --disable-quic "
          "--no-first-run --disable-background-networking "
          "--disable-component-update --disable-sync --allow-file-access-from-files "
          "--virtual-time-budget=3000 --user-data-dir=" +
          (work / "profile").string() + " --dump-dom file://" + probe.string() + " 2>/dev/null");
  TProbe r;
  std::smatch m;
  if (std::regex_search(dom, m,
                        std::regex("IMAGES (\\d+)\\nBAD ([^\\n]*)\\nFONTS ([^\\n]*)\\nTOPS "
                                   "(\\d+)\\nTEXT ")))
    r.images = std::stoi(m[1]), r.bad = m[2], r.fonts = m[3], r.tops = std::stoi(m[4]);
  size_t t = dom.find("\nTEXT "), e = dom.rfind("\nEND");
  if (t != std::string::npos && e != std::string::npos && e > t)
    r.text = dom.substr(t + 6, e - t - 6);
  return r;
}

// Words of the printed text as our page writes them: the text between the
// tags of the body, with character references decoded.
std::vector<std::string> PrintedWords(const std::string &html) {
  size_t body = html.find("<nobr>");
  std::string text = std::regex_replace(html.substr(body == std::string::npos ? 0 : body),
                                        std::regex("<[^>]*>"), " ");
  text = std::regex_replace(text, std::regex("&nbsp;"), " ");
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    if (w.find('&') != std::string::npos)
      continue; // references are compared as characters by the browser
    bool plain = w.size() >= 4;
    for (unsigned char c : w)
      plain = plain && c < 128 && std::isalnum(c);
    if (plain)
      words.push_back(w);
  }
  return words;
}

// The browser's text: entities decoded, as the dump escapes them.
std::string Unescape(std::string s) {
  s = std::regex_replace(s, std::regex("&amp;"), "&");
  s = std::regex_replace(s, std::regex("&lt;"), "<");
  s = std::regex_replace(s, std::regex("&gt;"), ">");
  return s;
}

// A product folder with its navigation pictures, made current for the
// engine; its spool folder is returned.
fs::path MakeProduct(const TempMachine &machine) {
  fs::path product = fs::path(machine.scratch()) / "Product";
  fs::create_directories(product / "Spool");
  fs::create_directories(product / "Images");
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::string root = ql::ToWindowsPath(product.string()) + "\\";
  RegSetValueExA(key, "Root", 0, REG_SZ, reinterpret_cast<const BYTE *>(root.c_str()),
                 DWORD(root.size() + 1));
  RegCloseKey(key);
  WriteNavigationPictures(GetImagesFolder());
  return product / "Spool";
}

// Converts every printed job with frames and contents; the number converted.
int ConvertAllJobs(const fs::path &out) {
  ScanForPrintedJobs();
  std::int32_t size = GetPrintedJobs(nullptr, 0);
  if (size <= 1)
    return 0;
  std::vector<char> list(size_t(size) + 1, 0);
  GetPrintedJobs(list.data(), size);
  std::istringstream jobs(list.data());
  fs::create_directories(out);
  int converted = 0;
  for (std::string job; std::getline(jobs, job);) {
    if (!job.empty() && job.back() == '\r')
      job.pop_back();
    if (job.empty())
      continue;
    TLocalQLServer *server = new TLocalQLServer;
    TConversionOptions o = server->Options;
    SetShortText(o.OutputFolder, ql::ToWindowsPath(out.string()) + "\\");
    SetShortText(o.PrintedJobName, job);
    std::int32_t pages = 0;
    unsigned char name[256] = {0};
    EXPECT_EQ(ExtractPrintedJobInfo(&pages, name, 255, job.c_str()), 0);
    SetShortText(o.DocumentName, std::string(reinterpret_cast<char *>(name + 1), name[0]));
    o.PageCount = std::int16_t(pages);
    EXPECT_EQ(ConvertPrintedJobToHTML(o, -1, -1, nullptr, server), 0) << job;
    server->Release();
    ++converted;
  }
  return converted;
}

// Opens every web page of every converted document in the browser: links of
// the frameset and the contents lead to pages, every picture loads, every
// printed word shows. Gives the browser's text of each page, in page order.
std::vector<std::string> CheckDocuments(const fs::path &out, const fs::path &work) {
  std::vector<std::string> shownPages;
  for (auto &doc : fs::directory_iterator(out)) {
    SCOPED_TRACE(doc.path().string());
    std::string frameset = ReadFile(doc.path() / "index.htm");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(frameset, m, std::regex("name=\"main\" src=\"([^\"]+)\"")));
    if (!m.empty()) {
      EXPECT_TRUE(fs::exists(doc.path() / m[1].str()));
    }
    std::string contents = ReadFile(doc.path() / "contents.htm");
    int links = 0;
    const std::regex entry("href=\"([^\"]+)\" target=\"main\"");
    for (std::sregex_iterator it(contents.begin(), contents.end(), entry), end; it != end;
         ++it, ++links)
      EXPECT_TRUE(fs::exists(doc.path() / (*it)[1].str())) << (*it)[1].str();
    EXPECT_GE(links, 1);

    for (int w = 1; fs::exists(doc.path() / ("index" + std::to_string(w) + ".htm")); ++w) {
      fs::path page = doc.path() / ("index" + std::to_string(w) + ".htm");
      SCOPED_TRACE(page.string());
      TProbe probe = OpenInChromium(page, work);
      EXPECT_GE(probe.images, 1) << "the browser did not report on the page";
      EXPECT_EQ(probe.bad, "") << "pictures that did not load";
      EXPECT_EQ(probe.fonts, "") << "links shown in another font than their line";
      EXPECT_LE(probe.tops, 1) << "elements with the id \"top\"";
      std::string shown = Unescape(probe.text);
      std::vector<std::string> words = PrintedWords(ReadFile(page));
      int missing = 0;
      for (const std::string &word : words)
        missing += shown.find(word) == std::string::npos;
      EXPECT_EQ(missing, 0) << "of " << words.size() << " words";
      shownPages.push_back(shown);
    }
  }
  return shownPages;
}

} // namespace

TEST(BrowserPages, CorpusJobsOpenWithTextPicturesAndLinks) {
  if (!HaveChromium())
    GTEST_SKIP() << "chromium is not installed";
  fs::path corpus = CorpusPath("spool");
  if (corpus.empty() || !fs::exists(corpus))
    GTEST_SKIP() << "no corpus";
  TempMachine machine;
  fs::path spool = MakeProduct(machine);
  for (auto &e : fs::directory_iterator(corpus))
    fs::copy_file(e.path(), spool / e.path().filename());
  fs::path out = fs::path(machine.scratch()) / "Out";
  EXPECT_GE(ConvertAllJobs(out), 1);
  CheckDocuments(out, machine.scratch());
}

#ifdef QL_PRINT_SAMPLE
// The demo's document: printed by the sample program through the virtual
// printer, converted, and read back from the browser page by page.
TEST(BrowserPages, PrintedSampleDocumentReadsAsPrinted) {
  if (!HaveChromium())
    GTEST_SKIP() << "chromium is not installed";
  TempMachine machine;
  MakeProduct(machine);
  ASSERT_EQ(std::system(QL_PRINT_SAMPLE " >/dev/null"), 0);
  fs::path out = fs::path(machine.scratch()) / "Out";
  ASSERT_EQ(ConvertAllJobs(out), 1);
  std::vector<std::string> pages = CheckDocuments(out, machine.scratch());
  ASSERT_EQ(pages.size(), 3u);
  const std::vector<std::vector<std::string>> expected = {
      {"Quenlith Sample Document", "1. Introduction", "The quick brown fox",
       "Courier New at 12 points: 0123456789", "Quenlith Sample - page 1 of 3"},
      {"3. A table", "Toner cartridge", "107.80", "Order number: QS-2026-0042",
       "Quenlith Sample - page 2 of 3"},
      {"5. A picture", "Figure 1: colours of the rainbow", "12 Harbour Street", "www.example.com",
       "Quenlith Sample - page 3 of 3"}};
  for (size_t i = 0; i < expected.size(); ++i)
    for (const std::string &text : expected[i])
      EXPECT_NE(pages[i].find(text), std::string::npos) << "page " << i + 1 << ": " << text;
}
#endif
