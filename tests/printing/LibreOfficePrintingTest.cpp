/*
 * These tests build documents as flat ODF, convert them with LibreOffice to doc, xls or ppt, and
 * print them through the Word, Excel and PowerPoint printing paths. Each test then calls
 * ScanForPrintedJobs before it opens the first job, S + "1.dat". The job is read in one of three
 * ways: through TSpoolFile's records (headings, bookmarks, links and EMF record kinds), by
 * converting it to web pages, or by playing its first page onto a bitmap. TextRecall checks that
 * the pages keep the document's words. StripesPicture supplies a small bitmap that two of the
 * documents embed. Further tests cover a killed LibreOffice instance, a damaged workbook and the
 * shell's print verbs.
 */
#include "engine/jobstore/SpoolDefs.h"
#include "engine/jobstore/SpoolFile.h"
#include "engine/printing/OfficePrinting.h"
#include "platform/gdi/emf/EmfFormat.h"
#include "tests/gdi/core/GdiFixture.h"
#include "tests/printing/LibreOfficeFixture.h"
#include "tests/support/ProcessFile.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

// A level-1 heading, a web link and a link to the Results bookmark, a 2 x 2 table, and a picture
// whose @PICTURE@ placeholder the tests replace. A page break before the level-2 heading puts
// "Results in detail" on page 2.
const char *const FlatText = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
 <style:style style:name="Standard" style:family="paragraph"/>
 <style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph"
  style:default-outline-level="1"><style:text-properties fo:font-size="18pt" fo:font-weight="bold"/></style:style>
 <style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph"
  style:default-outline-level="2"><style:text-properties fo:font-size="14pt" fo:font-weight="bold"/></style:style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="Break" style:family="paragraph" style:parent-style-name="Heading_20_2">
  <style:paragraph-properties fo:break-before="page"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:h text:style-name="Heading_20_1" text:outline-level="1">Quarterly report</text:h>
<text:p text:style-name="Standard">Read the <text:a xlink:type="simple" xlink:href="http://example.com/report">published figures</text:a> or jump to <text:a xlink:type="simple" xlink:href="#Results">the results</text:a> below.</text:p>
<table:table table:name="Figures"><table:table-column table:number-columns-repeated="2"/>
 <table:table-row><table:table-cell><text:p>North</text:p></table:table-cell><table:table-cell><text:p>1200</text:p></table:table-cell></table:table-row>
 <table:table-row><table:table-cell><text:p>South</text:p></table:table-cell><table:table-cell><text:p>3400</text:p></table:table-cell></table:table-row>
</table:table>
<text:p text:style-name="Standard"><draw:frame draw:name="Chart" text:anchor-type="as-char" svg:width="3cm" svg:height="2cm"><draw:image><office:binary-data>@PICTURE@</office:binary-data></draw:image></draw:frame></text:p>
<text:h text:style-name="Break" text:outline-level="2"><text:bookmark text:name="Results"/>Results in detail</text:h>
<text:p text:style-name="Standard">Sales grew in every region.</text:p>
</office:text></office:body></office:document>
)";

// The words of FlatText's body in reading order, for TextRecall.
const char *const DocumentWords = "Quarterly report Read the published figures or jump to the "
                                  "results below. North 1200 South 3400 Results in detail Sales "
                                  "grew in every region.";

// The share of the words of a text that the web pages' text holds, each
// word as often as the text has it.
double TextRecall(const std::string &text, const std::string &html) {
  // Every '<' and '>' becomes a space, and characters between them are dropped. For example,
  // "<b>Sales</b>grew" gives " Sales  grew", which splits into two words.
  std::string plain;
  bool inTag = false;
  for (char c : html) {
    if (c == '<' || c == '>') {
      inTag = c == '<';
      plain += ' ';
    } else if (!inTag)
      plain += c;
  }
  // Counts each word of the page. Each wanted word then uses up one count. A word never seen gets
  // an entry of 0, which goes negative and never hits. Example: text "a a b" against page words "a
  // b" gives 2 hits of 3, about 0.67. An empty text scores 1.0.
  std::map<std::string, int> found;
  std::istringstream words(plain);
  for (std::string w; words >> w;)
    ++found[w];
  std::istringstream wanted(text);
  int total = 0, hits = 0;
  for (std::string w; wanted >> w; ++total)
    if (found[w]-- > 0)
      ++hits;
  return total ? double(hits) / total : 1.0;
}

// One sheet of two rows; its second row holds a float cell of 4711.
const char *const FlatSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Sales">
 <table:table-row><table:table-cell><text:p>Region</text:p></table:table-cell><table:table-cell><text:p>Revenue</text:p></table:table-cell></table:table-row>
 <table:table-row><table:table-cell><text:p>Northwest</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="4711"><text:p>4711</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
)";

// Three slides, each with one text frame, so the printed job has three pages.
const char *const FlatSlides = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation>
 <draw:page draw:name="One"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Opening slide words</text:p></draw:text-box></draw:frame></draw:page>
 <draw:page draw:name="Two"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Middle slide words</text:p></draw:text-box></draw:frame></draw:page>
 <draw:page draw:name="Three"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Closing slide words</text:p></draw:text-box></draw:frame></draw:page>
</office:presentation></office:body></office:document>
)";

// A sheet with a red shape larger than its page's print area.
const char *const FlatLargeShape = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#ff0000" draw:stroke="none"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet><table:table table:name="Plan">
 <table:shapes><draw:rect draw:style-name="gr1" svg:x="0cm" svg:y="0cm" svg:width="30cm" svg:height="40cm"/></table:shapes>
 <table:table-row><table:table-cell><text:p>Corner</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
)";

// A 24-bit Windows bitmap of stripes, in base64.
std::string StripesPicture() {
  // A 16 x 8 bitmap at 3 bytes a pixel. Its 48-byte rows are already a multiple of 4, so no row
  // padding is needed. The 54-byte header is the 14-byte file header plus the 40-byte info header,
  // giving 438 bytes in all.
  const int w = 16, h = 8, row = w * 3;
  Bytes bmp(54 + row * h);
  // Stores v little-endian in n bytes starting at offset at.
  auto put = [&](size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
      bmp[at + i] = BYTE(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  // File size, pixel data offset, info header size, width, height, one plane and 24 bits per
  // pixel, as BMP lays them out.
  put(2, std::uint32_t(bmp.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, w, 4);
  put(22, h, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      bmp[54 + y * row + x * 3 + (x / 4) % 3] = 0xFF;
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Base64 takes three bytes at a time into 24 bits and emits four 6-bit digits. 438 is 146 x 3,
  // so this picture needs no '=' padding, though the checks handle other sizes.
  for (size_t i = 0; i < bmp.size(); i += 3) {
    const std::uint32_t v = bmp[i] << 16 | (i + 1 < bmp.size() ? bmp[i + 1] << 8 : 0) |
                            (i + 2 < bmp.size() ? bmp[i + 2] : 0);
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += i + 1 < bmp.size() ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < bmp.size() ? digits[v & 63] : '=';
  }
  return out;
}

// The kinds of the records of a page of a job.
std::set<std::uint32_t> RecordKinds(TSpoolFile &job, int page) {
  // ExtractPage writes the page's metafile and returns its path.
  std::string file;
  job.ExtractPage(page, true, file);
  const Bytes emf = ReadHostFile(ql::ToHostPath(file));
  std::set<std::uint32_t> kinds;
  // Each EMF record starts with its type and then its byte size. A size below 8 would never move
  // on, so the walk stops there. It also stops when fewer than 8 bytes remain.
  for (size_t at = 0; at + 8 <= emf.size();) {
    const std::uint32_t size = std::uint32_t(I32(emf, at + 4));
    kinds.insert(std::uint32_t(I32(emf, at)));
    if (size < 8)
      break;
    at += size;
  }
  return kinds;
}

struct LibreOfficePrintingTest : LibreOfficeFixture {
  // Joins the pages in the order of their names.
  std::string AllPages(const std::map<std::string, std::string> &pages) {
    std::string all;
    for (const auto &[name, html] : pages)
      all += html;
    return all;
  }
  std::vector<std::string> texts;
  // printed and failed receive the Print*Files results. printed is not reset between calls within
  // a test.
  std::int16_t printed = 0;
  std::string failed;
};

TEST_F(LibreOfficePrintingTest, WordDocumentPrintsWithHeadingsBookmarksAndLinks) {
  std::string flat = FlatText;
  // 9 is the length of "@PICTURE@".
  flat.replace(flat.find("@PICTURE@"), 9, StripesPicture());
  const std::string doc = Convert("Report.fodt", flat, "doc");
  TStatusSink sink;
  PrintWordFiles(nullptr, nullptr, {doc}, true, false, false, true, printed, failed, &sink);
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(failed, "");
  // The new job is only found after this scan; it is the first job, 1.dat.
  ScanForPrintedJobs();
  TSpoolFile job;
  ASSERT_TRUE(job.Open(S + "1.dat"));
  TSpoolHeader header{};
  job.GetHeader(header);
  EXPECT_EQ(FieldText(header.DocumentName, sizeof header.DocumentName),
            "Microsoft Word - Report.doc");
  EXPECT_EQ(job.PageCount(), 2);
  std::vector<std::string> seen;
  // Collects headings, bookmarks and links as strings tagged with their page. They are sorted, so
  // the order of the records does not matter.
  for (int page = 1; page <= job.PageCount(); ++page)
    for (int i = 0; i < job.RecordCount(page); ++i) {
      std::vector<BYTE> r;
      const int kind = job.ReadRecord(page, i, r);
      const std::string text = FieldText(r.data(), 256);
      if (kind == rkHeading)
        seen.push_back("H" + std::to_string(page) + " " + text + " " + std::to_string(r[260]));
      if (kind == rkBookmark)
        seen.push_back("B" + std::to_string(page) + " " + text);
      if (kind == rkHyperlink)
        seen.push_back("L" + std::to_string(page) + " " + text + " " +
                       FieldText(r.data() + 280, 255) + " " + FieldText(r.data() + 535, 255) + " " +
                       std::to_string(r[276]));
    }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"B2 Results", "H1 Quarterly report 1",
                                            "H2 Results in detail 2",
                                            "L1 published figures http://example.com/report  0",
                                            "L1 the results  Results 2"}));
  // Text as text records, the picture as a bitmap record.
  const auto kinds = RecordKinds(job, 1);
  // Words must print as text records; the picture may come as any of three bitmap records.
  EXPECT_TRUE(kinds.count(EMR_EXTTEXTOUTW));
  EXPECT_TRUE(kinds.count(EMR_STRETCHDIBITS) || kinds.count(EMR_BITBLT) ||
              kinds.count(EMR_STRETCHBLT));
  job.Close();
  const auto pages = ConvertJob(S + "1.dat", true);
  // Converting with true gives one indexN.htm per page plus contents.htm.
  ASSERT_TRUE(pages.count("index1.htm") && pages.count("index2.htm") &&
              pages.count("contents.htm"));
  EXPECT_GE(TextRecall(DocumentWords, pages.at("index1.htm") + pages.at("index2.htm")), 0.99);
  EXPECT_NE(
      pages.at("index1.htm").find("<A HREF=\"http://example.com/report\">published figures</A>"),
      std::string::npos);
  // The link to the bookmark becomes a link to the web page of the bookmark's page.
  EXPECT_NE(pages.at("index1.htm").find("<A HREF=\"index2.htm\">the results</A>"),
            std::string::npos);
  // The faces the document asked for, not LibreOffice's stand-ins.
  EXPECT_EQ(pages.at("index1.htm").find("liberation"), std::string::npos);
  // Face names appear lowercased on the pages.
  EXPECT_NE(pages.at("index1.htm").find("times new roman"), std::string::npos);
  const std::string &contents = pages.at("contents.htm");
  // The contents page lists the headings in document order.
  const size_t first = contents.find(">Quarterly report</a>"),
               second = contents.find(">Results in detail</a>");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
}

// A document with a table of contents as LibreOffice writes one (its
// entries link to the headings' anchors), and links that start a paragraph,
// start a table cell and follow each other.
const char *const FlatContents = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
 <style:style style:name="Standard" style:family="paragraph"/>
 <style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph"
  style:default-outline-level="1"><style:text-properties fo:font-size="18pt" fo:font-weight="bold"/></style:style>
 <style:style style:name="Contents_20_1" style:display-name="Contents 1" style:family="paragraph">
  <style:paragraph-properties><style:tab-stops><style:tab-stop style:position="15cm" style:type="right" style:leader-style="dotted" style:leader-text="."/></style:tab-stops></style:paragraph-properties></style:style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="Break" style:family="paragraph" style:parent-style-name="Heading_20_1">
  <style:paragraph-properties fo:break-before="page"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:table-of-content text:name="Table of Contents1">
 <text:table-of-content-source text:outline-level="1">
  <text:index-title-template>Contents</text:index-title-template>
  <text:table-of-content-entry-template text:outline-level="1" text:style-name="Contents_20_1">
   <text:index-entry-link-start/><text:index-entry-chapter/><text:index-entry-text/><text:index-entry-tab-stop style:type="right" style:leader-char="."/><text:index-entry-page-number/><text:index-entry-link-end/>
  </text:table-of-content-entry-template>
 </text:table-of-content-source>
 <text:index-body>
  <text:p text:style-name="Contents_20_1"><text:a xlink:type="simple" xlink:href="#__RefHeading___Toc11_1">Opening chapter<text:tab/>2</text:a></text:p>
  <text:p text:style-name="Contents_20_1"><text:a xlink:type="simple" xlink:href="#__RefHeading___Toc13_1">Closing chapter<text:tab/>3</text:a></text:p>
 </text:index-body>
</text:table-of-content>
<text:p text:style-name="Standard"><text:a xlink:type="simple" xlink:href="http://example.com/start">Starting link</text:a> opens this paragraph.</text:p>
<table:table table:name="Links"><table:table-column/>
 <table:table-row><table:table-cell><text:p><text:a xlink:type="simple" xlink:href="http://example.com/cell">Cell link</text:a> in a cell</text:p></table:table-cell></table:table-row>
</table:table>
<text:p text:style-name="Standard">Two links: <text:a xlink:type="simple" xlink:href="http://example.com/first">first</text:a><text:a xlink:type="simple" xlink:href="http://example.com/second">second</text:a> end.</text:p>
<text:h text:style-name="Break" text:outline-level="1"><text:bookmark-start text:name="__RefHeading___Toc11_1"/>Opening chapter<text:bookmark-end text:name="__RefHeading___Toc11_1"/></text:h>
<text:p text:style-name="Standard">Opening words.</text:p>
<text:h text:style-name="Break" text:outline-level="1"><text:bookmark-start text:name="__RefHeading___Toc13_1"/>Closing chapter<text:bookmark-end text:name="__RefHeading___Toc13_1"/></text:h>
<text:p text:style-name="Standard">Closing words.</text:p>
</office:text></office:body></office:document>
)";

// Paragraphs in a sans, a monospace and a serif face.
const char *const FlatFaces = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="Sans" svg:font-family="'DejaVu Sans'"/>
 <style:font-face style:name="Mono" svg:font-family="'DejaVu Sans Mono'" style:font-pitch="fixed"/>
 <style:font-face style:name="Serif" svg:font-family="'DejaVu Serif'"/>
</office:font-face-decls>
<office:automatic-styles>
 <style:style style:name="P1" style:family="paragraph"><style:text-properties style:font-name="Sans"/></style:style>
 <style:style style:name="P2" style:family="paragraph"><style:text-properties style:font-name="Mono"/></style:style>
 <style:style style:name="P3" style:family="paragraph"><style:text-properties style:font-name="Serif"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p text:style-name="P1">Plain sans words</text:p>
<text:p text:style-name="P2">Fixed pitch words</text:p>
<text:p text:style-name="P3">Serif face words</text:p>
</office:text></office:body></office:document>
)";

// A picture of stripes (blue, green, red, blue) cropped to its left half
// (its blue and green stripes), in a frame of 8 x 4 cm.
const char *const FlatCropped = R"odf(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
 <style:style style:name="fr1" style:family="graphic"><style:graphic-properties fo:clip="rect(0cm, @HALF@, 0cm, 0cm)"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p>Above the picture</text:p>
<text:p><draw:frame draw:style-name="fr1" draw:name="Cropped" text:anchor-type="as-char" svg:width="8cm" svg:height="4cm"><draw:image><office:binary-data>@PICTURE@</office:binary-data></draw:image></draw:frame></text:p>
</office:text></office:body></office:document>
)odf";

} // namespace

// Each face keeps its family name and its generic family on the web page.
// A document longer than the chunks its pages are exported in: every page
// once, in order, with its heading on its own page.
TEST_F(LibreOfficePrintingTest, ALongDocumentPrintsEveryPageInOrder) {
  constexpr int kPages = 110;
  std::string flat = FlatText;
  // 13 is the length of "<office:text>".
  const size_t body = flat.find("<office:text>") + 13;
  std::string pages;
  // Every chapter after the first uses the Break style, so each starts a new page; the first has
  // no break and stays on page 1.
  for (int page = 1; page <= kPages; ++page)
    pages += std::string("<text:h text:style-name=\"") + (page > 1 ? "Break" : "Heading_20_2") +
             "\" text:outline-level=\"2\">Chapter " + std::to_string(page) + "</text:h>\n";
  // Replaces FlatText's whole body, placeholder included, with the 110 headings.
  flat.replace(body, flat.find("</office:text>") - body, pages);
  const std::string doc = Convert("Long.fodt", flat, "doc");
  PrintWordFiles(nullptr, nullptr, {doc}, true, false, false, true, printed, failed, nullptr);
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(failed, "");
  ScanForPrintedJobs();
  TSpoolFile job;
  ASSERT_TRUE(job.Open(S + "1.dat"));
  ASSERT_EQ(job.PageCount(), kPages);
  std::vector<std::string> headings, wanted;
  for (int page = 1; page <= kPages; ++page) {
    wanted.push_back(std::to_string(page) + " Chapter " + std::to_string(page));
    for (int i = 0; i < job.RecordCount(page); ++i) {
      std::vector<BYTE> r;
      if (job.ReadRecord(page, i, r) == rkHeading)
        headings.push_back(std::to_string(page) + " " + FieldText(r.data(), 256));
    }
  }
  // Exact equality means each page holds exactly its own chapter heading, in order, with none
  // missing or repeated.
  EXPECT_EQ(headings, wanted);
}

TEST_F(LibreOfficePrintingTest, SansAndMonospaceFacesKeepTheirGenericFamilies) {
  const std::string doc = Convert("Faces.fodt", FlatFaces, "doc");
  PrintWordFiles(nullptr, nullptr, {doc}, false, false, false, true, printed, failed, nullptr);
  ASSERT_EQ(printed, 1) << failed;
  ScanForPrintedJobs();
  const std::string page = AllPages(ConvertJob(S + "1.dat", false));
  // Each face is given as its lowercased quoted name, then fallback faces, then its generic
  // family.
  for (const char *family : {"font-family:\"dejavu sans\",arial,sans-serif;",
                             "font-family:\"dejavu sans mono\",courier,monospace;",
                             "font-family:\"dejavu serif\",\"times new roman\",times,serif;"})
    EXPECT_NE(page.find(family), std::string::npos) << family << "\n" << page;
  // The family name must not be split into two words.
  EXPECT_EQ(page.find("deja vu"), std::string::npos);
}

TEST_F(LibreOfficePrintingTest, WorkbookPrintsItsCells) {
  const std::string xls = Convert("Sales.fods", FlatSheet, "xls");
  PrintExcelFiles(nullptr, nullptr, {xls}, false, false, true, printed, failed, nullptr);
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(failed, "");
  ScanForPrintedJobs();
  const auto pages = ConvertJob(S + "1.dat", true);
  // The four cell texts must all appear on the pages.
  EXPECT_GE(TextRecall("Region Revenue Northwest 4711", AllPages(pages)), 0.99);
}

// The contents document with, on its last page, a link that runs on over a
// page break: LibreOffice cuts it in two at the break.
std::string ContentsWithALinkAcrossPages() {
  // The filler paragraphs push the final paragraph toward the end of the last page. The link text
  // "across0 across1 ... across119" is long enough to run over a page break.
  std::string more;
  for (int i = 1; i <= 38; ++i)
    more +=
        "<text:p text:style-name=\"Standard\">Filler line " + std::to_string(i) + ".</text:p>\n";
  std::string words;
  for (int i = 0; i < 120; ++i)
    words += (i ? " across" : "across") + std::to_string(i);
  more += "<text:p text:style-name=\"Standard\">Then <text:a xlink:type=\"simple\" "
          "xlink:href=\"http://example.com/across\">" +
          words + "</text:a> ends.</text:p>\n";
  std::string flat = FlatContents;
  // Inserted after the closing chapter, so it lands on that chapter's page and runs onto the next.
  flat.insert(flat.find("</office:text>"), more);
  return flat;
}

// Every link is a link on the page, the contents' entries to their
// headings' pages, and no marker of the printing is left on any page.
TEST_F(LibreOfficePrintingTest, ContentsAndLinksAtStartsBecomeLinksWithoutMarkers) {
  const std::string doc = Convert("Contents.fodt", ContentsWithALinkAcrossPages(), "doc");
  PrintWordFiles(nullptr, nullptr, {doc}, true, false, false, true, printed, failed, nullptr);
  ASSERT_EQ(printed, 1) << failed;
  ScanForPrintedJobs();
  const auto pages = ConvertJob(S + "1.dat", true);
  ASSERT_TRUE(pages.count("index1.htm"));
  for (const auto &[name, html] : pages)
    EXPECT_EQ(html.find('^'), std::string::npos) << name;
  const std::string &first = pages.at("index1.htm");
  // Each chapter heading breaks the page, so Opening chapter is on page 2 and Closing chapter on
  // page 3. The contents entries link to those pages.
  for (const char *link : {"<A HREF=\"index2.htm\">Opening chapter</A>",
                           "<A HREF=\"index3.htm\">Closing chapter</A>",
                           "<A HREF=\"http://example.com/start\">Starting link</A>",
                           "<A HREF=\"http://example.com/cell\">Cell link</A>",
                           "<A HREF=\"http://example.com/first\">first</A>",
                           "<A HREF=\"http://example.com/second\">second</A>"})
    EXPECT_NE(first.find(link), std::string::npos) << link << "\n" << first;
  // Each page's part of the link across the break is a link on that page.
  ASSERT_TRUE(pages.count("index4.htm"));
  // The link starts on page 3 and continues on page 4; each part keeps the same URL.
  EXPECT_NE(pages.at("index3.htm").find("<A HREF=\"http://example.com/across\">across0 across1"),
            std::string::npos)
      << pages.at("index3.htm");
  EXPECT_NE(pages.at("index4.htm").find("<A HREF=\"http://example.com/across\">across"),
            std::string::npos)
      << pages.at("index4.htm");
}

// The first page of job 1 played at a pixel a millimetre onto white A4
// paper; not played when the job or its page cannot be read.
class TPlayedPage {
public:
  // If the job cannot be opened or its page cannot be loaded, played_ stays false.
  explicit TPlayedPage(const std::string &jobFile) {
    TSpoolFile job;
    if (!job.Open(jobFile))
      return;
    std::string file;
    job.ExtractPage(1, true, file);
    HENHMETAFILE page = GetEnhMetaFileA(file.c_str());
    // The job is closed once the metafile is loaded; the page is played from the loaded handle.
    job.Close();
    if (!page)
      return;
    // A 210 x 297 target on a 210 x 297 bitmap gives one pixel per millimetre of A4.
    const RECT place{0, 0, 210, 297};
    played_ = PlayEnhMetaFile(paper_.dc, page, &place);
    DeleteEnhMetaFile(page);
  }

  bool Played() const { return played_; }
  COLORREF At(int x, int y) const { return paper_.At(x, y); }
  // How many pixels of each colour the page shows.
  std::map<COLORREF, int> Colours() const {
    // Visits all 210 x 297 = 62370 pixels.
    std::map<COLORREF, int> seen;
    for (int y = 0; y < 297; ++y)
      for (int x = 0; x < 210; ++x)
        ++seen[At(x, y)];
    return seen;
  }

private:
  TestBitmap paper_{210, 297};
  bool played_ = false;
};

// A page shows what LibreOffice's own PDF of it shows: a shape larger than
// the print area stops at its edge, as the PDF clips it, and does not run on
// into the page's margins.
TEST_F(LibreOfficePrintingTest, APageShowsNothingOutsideWhatItsPdfShows) {
  // The 30 x 40 cm rectangle is larger than an A4 page.
  const std::string xls = Convert("Plan.fods", FlatLargeShape, "xls");
  PrintExcelFiles(nullptr, nullptr, {xls}, false, false, true, printed, failed, nullptr);
  ASSERT_EQ(printed, 1) << failed;
  ScanForPrintedJobs();
  const TPlayedPage page(S + "1.dat");
  ASSERT_TRUE(page.Played());
  const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255);
  // Coordinates are millimetres: (100, 150) is mid-page, x = 200 is 10 mm from the right edge, and
  // y = 292 is 5 mm from the bottom.
  EXPECT_EQ(page.At(100, 150), red);   // the print area
  EXPECT_EQ(page.At(200, 150), white); // the right margin
  EXPECT_EQ(page.At(100, 292), white); // the bottom margin
}

// A cropped picture shows only its part that its frame shows: the crop is
// a clip inside the page, which the printed page keeps.
TEST_F(LibreOfficePrintingTest, ACroppedPictureShowsOnlyItsFramesPart) {
  std::string flat = FlatCropped;
  flat.replace(flat.find("@PICTURE@"), 9, StripesPicture());
  // Half the picture's 16 pixels at 96 an inch.
  flat.replace(flat.find("@HALF@"), 6, "0.2117cm");
  const std::string doc = Convert("Cropped.fodt", flat, "doc");
  PrintWordFiles(nullptr, nullptr, {doc}, false, false, false, true, printed, failed, nullptr);
  ASSERT_EQ(printed, 1) << failed;
  ScanForPrintedJobs();
  const TPlayedPage page(S + "1.dat");
  ASSERT_TRUE(page.Played());
  // Blue and green show, red (the cropped half) nowhere.
  auto seen = page.Colours();
  // The kept blue and green stripes each cover more than 100 pixels; the red stripe must not show
  // at all.
  EXPECT_GT(seen[RGB(0, 0, 255)], 100);
  EXPECT_GT(seen[RGB(0, 255, 0)], 100);
  EXPECT_EQ(seen[RGB(255, 0, 0)], 0);
}

// The LibreOffice of a print run killed as the second of three documents
// comes: that one goes to the one-file printer, the third prints through a
// new instance, and nothing of either instance is left running (the first
// died of its kill, the second quit).
std::string KilledMachine;
void WINAPI KillOfficeOnSecondFile(const char *status) {
  // The counter is static, so it counts status texts across the whole test process. Only texts
  // starting "Printing " count, and only the second one triggers the kill.
  static int files = 0;
  if (std::string(status).rfind("Printing ", 0) != 0 || ++files != 2)
    return;
  // Kills with SIGKILL every soffice.bin process whose command line names this machine's folder.
  for (const auto &e : std::filesystem::directory_iterator("/proc")) {
    const std::string line = ProcessFile(e.path().filename(), "cmdline");
    if (line.find("soffice.bin") != std::string::npos &&
        line.find(KilledMachine) != std::string::npos)
      kill(std::atoi(e.path().filename().c_str()), SIGKILL);
  }
}

TEST_F(LibreOfficePrintingTest, ADeadInstanceFailsOnlyItsDocument) {
  std::vector<std::string> docs;
  for (const char *name : {"One.fodt", "Two.fodt", "Three.fodt"})
    docs.push_back(Convert(name, FlatFaces, "doc"));
  // The trailing slash stops a machine path from matching another path it is a prefix of.
  KilledMachine = machine.path() + "/";
  PrintWordFiles(&KillOfficeOnSecondFile, nullptr, docs, false, false, false, true, printed,
                 failed, nullptr);
  // The one-file printer prints the second where the shell has a print verb
  // for its kind, else reports it as failed.
  EXPECT_TRUE(printed == 3 ? failed.empty() : printed == 2 && failed == docs[1] + "\r\n")
      << printed << " " << failed;
  ScanForPrintedJobs();
  std::set<std::string> names;
  // Gathers the document names of every job that opens. The first and third must be among them.
  for (const auto &file : SpoolFilesEnding(".dat")) {
    TSpoolFile job;
    if (!job.Open(S + file))
      continue;
    TSpoolHeader header{};
    job.GetHeader(header);
    names.insert(FieldText(header.DocumentName, sizeof header.DocumentName));
  }
  EXPECT_TRUE(names.count("Microsoft Word - One.doc"));
  EXPECT_TRUE(names.count("Microsoft Word - Three.doc")) << ::testing::PrintToString(names);
  // No process may remain whose command line names this machine's office folder.
  for (const auto &e : std::filesystem::directory_iterator("/proc")) {
    const std::string line = ProcessFile(e.path().filename(), "cmdline");
    EXPECT_EQ(line.find(KilledMachine + "office/"), std::string::npos) << line;
  }
}

// A workbook cut short opens in LibreOffice only through its plain-text
// filter: it is a failed file, on the application's road and the shell's.
TEST_F(LibreOfficePrintingTest, ADamagedWorkbookIsAFailedFile) {
  const std::string xls = Convert("Sales.fods", FlatSheet, "xls");
  const std::string host = ql::ToHostPath(xls);
  // Cutting the file to a third of its size damages the workbook.
  std::filesystem::resize_file(host, std::filesystem::file_size(host) / 3);
  PrintExcelFiles(nullptr, nullptr, {xls}, false, false, true, printed, failed, nullptr);
  EXPECT_EQ(printed, 0);
  EXPECT_EQ(failed, xls + "\r\n");
  ScanForPrintedJobs();
  // A failed file leaves no job.
  EXPECT_EQ(JobCount(), 0);
}

TEST_F(LibreOfficePrintingTest, PresentationPrintsItsSlidesAndExportsThemOnWindows98) {
  const std::string ppt = Convert("Deck.fodp", FlatSlides, "ppt");
  PrintPowerPointFiles(nullptr, nullptr, {ppt}, false, false, true, printed, failed, nullptr);
  EXPECT_EQ(printed, 1);
  ScanForPrintedJobs();
  TSpoolFile job;
  ASSERT_TRUE(job.Open(S + "1.dat"));
  EXPECT_EQ(job.PageCount(), 3);
  job.Close();
  EXPECT_GE(TextRecall("Opening slide words Middle slide words Closing slide words",
                       AllPages(ConvertJob(S + "1.dat", true))),
            0.99);

  // The machine's version file is rewritten before the second print. That print must leave no .wmf
  // spool files, and its three slides come back as job 2.
  std::ofstream(machine.file("version")) << "1 4 10\n";
  PrintPowerPointFiles(nullptr, nullptr, {ppt}, false, false, true, printed, failed, nullptr);
  // printed keeps counting from the first call, so it reaches 2.
  EXPECT_EQ(printed, 2);
  EXPECT_EQ(failed, "");
  EXPECT_TRUE(SpoolFilesEnding(".wmf").empty());
  ASSERT_TRUE(job.Open(S + "2.dat"));
  EXPECT_EQ(job.PageCount(), 3);
  TSpoolHeader header{};
  job.GetHeader(header);
  EXPECT_EQ(FieldText(header.DocumentName, sizeof header.DocumentName),
            "Microsoft PowerPoint - Deck.ppt.ppt");
}

TEST_F(LibreOfficePrintingTest, ShellVerbsPrintDocumentsThroughQlprint) {
  const std::string memo = machine.scratch() + "/Memo.fodt";
  std::string flat = FlatText;
  flat.replace(flat.find("@PICTURE@"), 9, StripesPicture());
  std::ofstream(memo) << flat;
  // qlprint runs on its own: its job is awaited here, for a bounded time.
  ASSERT_TRUE(PrintOneFile(nullptr, ql::ToWindowsPath(memo), false, false));
  TSpoolFile job;
  // Scans and retries up to 600 times, 100 ms apart, so the wait is bounded at about 60 seconds.
  for (int i = 0; i < 600 && !job.Open(S + "1.dat"); ++i) {
    ScanForPrintedJobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(job.IsOpen) << ::testing::PrintToString(SpoolFiles());
  TSpoolHeader header{};
  job.GetHeader(header);
  // Through the shell the job takes the plain file name.
  EXPECT_EQ(FieldText(header.DocumentName, sizeof header.DocumentName), "Memo.fodt");
  EXPECT_EQ(job.PageCount(), 2);
  job.Close();
  EXPECT_GE(TextRecall(DocumentWords, AllPages(ConvertJob(S + "1.dat", true))), 0.99);
}
