// Office documents printed through LibreOffice with the engine's Office
// printers: a Word document of 20 pages and one of 1 page, printed in turn
// after a first print that pays LibreOffice's start with a new profile, so
// that the start and the cost of a page can be told apart; a long text
// document printed with `qlprint DOCUMENT` in turn with LibreOffice's own
// PDF export of it; a workbook and a presentation; each made here as flat
// ODF and converted by LibreOffice. Reported: the seconds to print
// (LibreOffice's start included), the seconds a page, each side's seconds
// and peak memory for the long document, the text recall of the converted
// pages against the document's own words, and the similarity of the first
// pages shot in Chromium with LibreOffice's own PDF rendering (pdftoppm) at
// the same size. Needs LibreOffice, python3-uno, Chromium and
// poppler-utils; installs nothing, and removes its scratch folder.
//   bench/office/bench_office        (QL_BENCH_PAGES=1000 for a longer book)
#include "bench/support/BenchMachine.h"
#include "bench/support/ChildProcess.h"
#include "bench/support/PageCompare.h"
#include "bench/support/PageText.h"
#include "bench/support/PlainConversion.h"
#include "common/UGlobal.h"
#include "engine/jobstore/JobStoreExports.h"
#include "engine/printing/OfficePrinting.h"
#include "engine/printing/PrintRun.h"
#include "platform/fs/HostPath.h"
#include "platform/registry/WinRegistry.h"
#include "platform/shell/ShellApi.h"
#include "platform/spooler/WinSpool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using namespace pagecompare;

namespace {

const char *const Words[] = {"quarterly", "figures", "region",  "growth",  "market",   "revenue",
                             "customers", "service", "product", "results", "planning", "budget"};

// A paragraph of n words drawn from the list, starting at seed.
std::string Sentence(int seed, int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += std::string(i ? " " : "") + Words[(seed * 7 + i * 5) % 12];
  return s + ".";
}

std::string FlatText(int pages, std::string &words) {
  std::string body;
  for (int p = 1; p <= pages; ++p) {
    const std::string heading = "Chapter " + std::to_string(p);
    body += std::string("<text:h text:style-name=\"") + (p == 1 ? "Heading_20_1" : "Break") +
            "\" text:outline-level=\"1\">" + heading + "</text:h>\n";
    words += heading + " ";
    for (int k = 0; k < 8; ++k) {
      const std::string s = Sentence(p * 13 + k, 40);
      body += "<text:p text:style-name=\"Standard\">" + s + "</text:p>\n";
      words += s + " ";
    }
  }
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles><style:style style:name="Standard" style:family="paragraph"/>
 <style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph"/>
</office:styles><office:automatic-styles>
 <style:style style:name="Break" style:family="paragraph" style:parent-style-name="Heading_20_1">
 <style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles>
<office:body><office:text>
)" + body +
         "</office:text></office:body></office:document>\n";
}

std::string FlatSheet(std::string &words) {
  std::string rows;
  for (int r = 0; r < 30; ++r) {
    const std::string name = std::string(Words[r % 12]) + std::to_string(r);
    rows += "<table:table-row><table:table-cell><text:p>" + name +
            "</text:p></table:table-cell><table:table-cell office:value-type=\"float\" "
            "office:value=\"" +
            std::to_string(r * 37) + "\"><text:p>" + std::to_string(r * 37) +
            "</text:p></table:table-cell></table:table-row>\n";
    words += name + " " + std::to_string(r * 37) + " ";
  }
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Data">
)" + rows +
         "</table:table></office:spreadsheet></office:body></office:document>\n";
}

std::string FlatSlides(std::string &words) {
  std::string pages;
  for (int p = 1; p <= 5; ++p) {
    const std::string s = "Slide " + std::to_string(p) + " " + Sentence(p, 8);
    pages += "<draw:page draw:name=\"P" + std::to_string(p) +
             "\"><draw:frame svg:x=\"2cm\" svg:y=\"3cm\" svg:width=\"22cm\" svg:height=\"6cm\">"
             "<draw:text-box><text:p>" +
             s + "</text:p></draw:text-box></draw:frame></draw:page>\n";
    words += s + " ";
  }
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation>
)" + pages +
         "</office:presentation></office:body></office:document>\n";
}

int Run(const std::string &command) {
  return std::system(command.c_str());
}

struct Machine {
  fs::path work, product;
  std::string soffice, why;
  int jobs = 0;
};

Machine &Prepared() {
  static Machine m = [] {
    Machine s;
    const bench::BenchMachine machine = bench::MakeBenchMachine("office", QL_QLPRINT);
    s.work = machine.work;
    s.product = machine.product;
    s.why = machine.why;
    s.soffice = ql::FindLibreOffice();
    if (s.soffice.empty())
      s.why = "LibreOffice is not installed";
    else if (Run("command -v chromium >/dev/null && command -v pdftoppm >/dev/null") != 0)
      s.why = "chromium or pdftoppm is missing";
    return s;
  }();
  return m;
}

// Writes a flat document and converts it with the machine's own profile.
fs::path Convert(const Machine &m, const std::string &name, const std::string &flat,
                 const std::string &to) {
  const fs::path source = m.work / name;
  std::ofstream(source) << flat;
  Run("'" + m.soffice + "' -env:UserInstallation=file://" +
      (m.work / "machine/office/profile").string() + " --headless --norestore --convert-to " + to +
      " --outdir '" + m.work.string() + "' '" + source.string() + "' >/dev/null 2>&1");
  fs::path result = source;
  return result.replace_extension(to);
}

using Printer = void (*)(const std::string &);

double SecondsToPrint(Printer print, const fs::path &file) {
  const auto start = std::chrono::steady_clock::now();
  print(ql::ToWindowsPath(file.string()));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PrintWord(const std::string &f) {
  std::int16_t n = 0;
  std::string failed;
  PrintWordFiles(nullptr, nullptr, {f}, true, false, false, false, n, failed, nullptr);
}
void PrintExcel(const std::string &f) {
  std::int16_t n = 0;
  std::string failed;
  PrintExcelFiles(nullptr, nullptr, {f}, false, false, false, n, failed, nullptr);
}
void PrintPowerPoint(const std::string &f) {
  std::int16_t n = 0;
  std::string failed;
  PrintPowerPointFiles(nullptr, nullptr, {f}, false, false, false, n, failed, nullptr);
}

// Converts the newest job without decorations; its web pages in page order.
std::vector<fs::path> ConvertNewestJob(Machine &m, const std::string &name) {
  ScanForPrintedJobs();
  const std::string job = GetSpoolFolder() + std::to_string(++m.jobs) + ".dat";
  return bench::ConvertPlain(job, m.work / ("web-" + name), name).pages;
}

double TextRecall(const std::string &words, const std::vector<fs::path> &pages) {
  std::map<std::string, int> found;
  for (const auto &page : pages) {
    std::istringstream in(ql::WideToUtf8(VisibleText(ReadText(page))));
    for (std::string w; in >> w;)
      ++found[w];
  }
  std::istringstream in(words);
  int total = 0, hits = 0;
  for (std::string w; in >> w; ++total)
    hits += found[w]-- > 0;
  return total ? double(hits) / total : 1.0;
}

// The mean similarity of the first web pages' shots with LibreOffice's PDF
// pages rendered at the web pages' size.
double PageSimilarity(const Machine &m, const fs::path &document, const std::vector<fs::path> &web,
                      size_t count) {
  const fs::path pdf =
      Convert(m, document.filename().string() + ".src" + document.extension().string(),
              ReadText(document), "pdf");
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < web.size() && i < count; ++i) {
    const std::string html = ReadText(web[i]);
    std::smatch size;
    if (!std::regex_search(html, size, std::regex("<table width=\"(\\d+)\"")))
      continue;
    const int width = std::stoi(size[1]);
    const fs::path ref = m.work / ("ref" + std::to_string(i + 1));
    Run("pdftoppm -png -singlefile -f " + std::to_string(i + 1) + " -l " + std::to_string(i + 1) +
        " -scale-to-x " + std::to_string(width) + " -scale-to-y -1 '" + pdf.string() + "' '" +
        ref.string() + "'");
    Picture source, shot;
    if (!ReadPng(ref.string() + ".png", source))
      continue;
    const fs::path png = m.work / ("shot" + std::to_string(i + 1) + ".png");
    if (!Shoot(web[i], source.width + 40, source.height + 40, png) || !ReadPng(png, shot))
      continue;
    sum += BestSimilarity(shot, source);
    ++n;
  }
  return n ? sum / double(n) : 0;
}

void Measure(benchmark::State &state, const std::string &name, const std::string &flat,
             const std::string &to, Printer print, const std::string &words) {
  Machine &m = Prepared();
  if (!m.why.empty()) {
    state.SkipWithError(m.why.c_str());
    return;
  }
  const fs::path file = Convert(m, name, flat, to);
  double took = 0;
  for (auto _ : state)
    took = SecondsToPrint(print, file);
  const auto web = ConvertNewestJob(m, fs::path(name).stem().string());
  state.counters["seconds"] = took;
  state.counters["pages"] = double(web.size());
  state.counters["recall"] = TextRecall(words, web);
  state.counters["similarity"] = PageSimilarity(m, m.work / name, web, 3);
}

double Median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A Word document of 1 page and one of 20, printed in turn over a few
// rounds after a print that pays LibreOffice's first start with the
// machine's profile: the seconds of each and the seconds a page.
void BM_WordPages(benchmark::State &state) {
  Machine &m = Prepared();
  if (!m.why.empty())
    return state.SkipWithError(m.why.c_str());
  std::string shortWords, longWords;
  const fs::path shortDoc = Convert(m, "Short.fodt", FlatText(1, shortWords), "doc");
  const fs::path longDoc = Convert(m, "Long.fodt", FlatText(20, longWords), "doc");
  SecondsToPrint(PrintWord, shortDoc);
  ++m.jobs;
  std::vector<double> one, twenty;
  for (auto _ : state)
    for (int round = 0; round < 3; ++round)
      for (bool second : {false, true}) {
        const bool isLong = (round % 2 == 1) != second;
        (isLong ? twenty : one).push_back(SecondsToPrint(PrintWord, isLong ? longDoc : shortDoc));
        ++m.jobs;
      }
  // The last print was the long one (the last round is an even one).
  --m.jobs;
  const auto web = ConvertNewestJob(m, "Long");
  state.counters["seconds_1page"] = Median(one);
  state.counters["seconds_20pages"] = Median(twenty);
  state.counters["seconds_per_page"] = (Median(twenty) - Median(one)) / 19;
  state.counters["pages"] = double(web.size());
  state.counters["recall"] = TextRecall(longWords, web);
  state.counters["similarity"] = PageSimilarity(m, m.work / "Long.fodt", web, 3);
}

// A long text document printed with `qlprint DOCUMENT` and made a PDF by
// LibreOffice's own export (`soffice --convert-to pdf`), in turn: each
// side's seconds and peak memory (the largest of its processes). The pages
// are QL_BENCH_PAGES, 200 without it.
void BM_LongDocument(benchmark::State &state) {
  Machine &m = Prepared();
  if (!m.why.empty())
    return state.SkipWithError(m.why.c_str());
  const char *asked = std::getenv("QL_BENCH_PAGES");
  const int pages = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 200;
  std::string words;
  const fs::path odt = Convert(m, "Book.fodt", FlatText(pages, words), "odt");
  const fs::path machine = m.work / "machine";
  const std::string profile = "-env:UserInstallation=file://" + (m.work / "pdf-profile").string();
  const std::vector<std::string> export_ = {m.soffice, profile, "--headless", "--convert-to",
                                            "pdf", "--outdir", (m.work / "pdf").string(),
                                            odt.string()};
  bench::Spawn(export_, machine); // its profile's first start is not timed
  struct Side {
    std::vector<double> seconds;
    long peakKb = 0;
  } print, pdf;
  for (auto _ : state)
    for (int round = 0; round < 2; ++round)
      for (bool second : {false, true}) {
        const bool isPdf = (round % 2 == 1) != second;
        Side &side = isPdf ? pdf : print;
        bench::ChildUsage used;
        const auto start = std::chrono::steady_clock::now();
        const int rc = bench::Spawn(isPdf ? export_
                                          : std::vector<std::string>{QL_QLPRINT, odt.string()},
                                    machine, &used);
        side.seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        side.peakKb = std::max(side.peakKb, used.peakKb);
        if (rc != 0)
          return state.SkipWithError(isPdf ? "the PDF export failed" : "qlprint failed");
      }
  m.jobs += ScanForPrintedJobs();
  state.counters["pages"] = pages;
  state.counters["qlprint_s"] = Median(print.seconds);
  state.counters["pdf_export_s"] = Median(pdf.seconds);
  state.counters["qlprint_over_pdf_export"] = Median(print.seconds) / Median(pdf.seconds);
  state.counters["qlprint_peak_MB"] = double(print.peakKb) / 1024.0;
  state.counters["pdf_export_peak_MB"] = double(pdf.peakKb) / 1024.0;
}

void BM_Workbook(benchmark::State &state) {
  std::string words;
  const std::string flat = FlatSheet(words);
  Measure(state, "Book.fods", flat, "xls", PrintExcel, words);
}

void BM_Presentation(benchmark::State &state) {
  std::string words;
  const std::string flat = FlatSlides(words);
  Measure(state, "Deck.fodp", flat, "ppt", PrintPowerPoint, words);
}

} // namespace

BENCHMARK(BM_WordPages)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LongDocument)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Workbook)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Presentation)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (!Prepared().work.empty())
    fs::remove_all(Prepared().work, ignored);
  return 0;
}
