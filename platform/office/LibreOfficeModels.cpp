/*
 * Implements the Word, Excel and PowerPoint object-model interfaces by forwarding each member to a
 * LibreOffice helper through a TOfficeBridge, and adds a plain print of any document. Each wrapper
 * holds the shared bridge and the numeric id of one remote object. Members become named calls
 * whose replies are read as text, numbers or new object ids, and id 0 stands for the application.
 * Printing exports the document to PDF a chunk of pages at a time, records each page as a metafile
 * and plays it onto a printer DC opened here, all in one spooler job. The active printer lives on
 * the bridge, so every object of one application shares it.
 */
#include "platform/office/LibreOfficeModels.h"

#include "platform/base/ScopeExit.h"
#include "platform/base/WinNls.h"
#include "platform/com/ComTypes.h"
#include "platform/fs/HostPath.h"
#include "platform/gdi/GdiDc.h"
#include "platform/office/ExcelObjects.h"
#include "platform/office/LibreOffice.h"
#include "platform/office/OfficeClasses.h"
#include "platform/office/PdfPages.h"
#include "platform/office/PowerPointObjects.h"
#include "platform/office/WordObjects.h"
#include "platform/spooler/MetafilePage.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/vcl/SysUtils.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

namespace ql::office {

namespace {

using Office::Ref;
using Bridge = std::shared_ptr<TOfficeBridge>;

// One object on the LibreOffice side, forgotten there when released here.
class TRemote {
public:
  // Takes ownership of the id, and the destructor releases it. The bridge skips the release for id
  // 0, so wrappers made on the application send nothing when freed.
  TRemote(Bridge b, long id) : bridge(std::move(b)), object(id) {}
  ~TRemote() { bridge->Release(object); }
  // Copying is deleted so that each id is released exactly once.
  TRemote(const TRemote &) = delete;
  TRemote &operator=(const TRemote &) = delete;

protected:
  // Returns the reply's text whether or not it names an object. Errors reported by the helper
  // arrive as EOleSysError from the bridge.
  std::string Value(const std::string &member, const std::vector<std::string> &args = {}) const {
    return bridge->Call(object, member, args).value;
  }
  // atol reads a leading number and gives 0 for text that has none, so a blank reply counts as 0,
  // and as false in the boolean members below.
  long Number(const std::string &member, const std::vector<std::string> &args = {}) const {
    return std::atol(Value(member, args).c_str());
  }
  std::u16string Text(const std::string &member) const { return Utf8ToWide(Value(member)); }
  // Accepts only replies the helper marks as objects; a plain value raises DISP_E_TYPEMISMATCH
  // naming the member.
  long Object(const std::string &member, const std::vector<std::string> &args = {}) const {
    const auto reply = bridge->Call(object, member, args);
    if (!reply.isObject)
      throw EOleSysError(member + " gave no object", DISP_E_TYPEMISMATCH);
    return reply.object;
  }
  // Wraps the object that a member returns in a new T sharing this bridge; that wrapper then owns
  // and later releases the id.
  template <typename T>
  Ref<T> Make(const std::string &member, const std::vector<std::string> &args = {}) const {
    return std::make_shared<T>(bridge, Object(member, args));
  }
  // The document's pages played onto the printer DC as one job.
  void PrintPages(const std::string &printer, const std::string &document, long first = 0,
                  long last = 0) const;
  // One chunk's pages onto the started document; false when one fails.
  bool PrintChunk(HDC dc, const std::string &document, long first, long last,
                  TPdfFaces &faces) const;

  Bridge bridge;
  long object;
};

// The page ranges a print exports one after the other: chunks of a known
// page count, else the one range asked for (0, 0: the whole document).
std::vector<std::pair<long, long>> PageChunks(long first, long last, long count) {
  // First 0, last 0, count 45 gives from 1 and to 45, hence (1,20), (21,40), (41,45). A range is
  // clipped to the count: first 5, last 30, count 25 gives (5,24), (25,25). A last below first
  // runs to the end: first 3, last 0, count 10 gives (3,10).
  constexpr long kChunk = 20;
  const long from = first > 0 ? first : 1;
  const long to = first > 0 && last >= first ? std::min(last, count) : count;
  // With no known count, or with a start past the end such as first 50 with count 10, the range
  // asked for is returned as given, as one chunk.
  if (count <= 0 || from > to)
    return {{first, last}};
  std::vector<std::pair<long, long>> chunks;
  for (long start = from; start <= to; start += kChunk)
    chunks.emplace_back(start, std::min(start + kChunk - 1, to));
  return chunks;
}

// Pages are numbered from 1 in the exported PDF. Each page is recorded as an enhanced metafile
// with the job's TPdfFaces and played at once, so only one page's metafile exists at a time.
bool TRemote::PrintChunk(HDC dc, const std::string &document, long first, long last,
                         TPdfFaces &faces) const {
  // The chunk's PDF and its folder go on every way out.
  const std::string pdf = Value("ExportPdf", {std::to_string(first), std::to_string(last)});
  // Removes the whole folder that holds the PDF, not only the file, whether the chunk prints,
  // fails or throws; errors from the removal are ignored.
  const ScopeExit removeFolder([&pdf] {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(pdf).parent_path(), ignored);
  });
  const TPdfPages pages(pdf);
  // An export with no readable pages raises an error rather than printing nothing.
  if (pages.Count() == 0)
    throw EOleSysError("The pages of " + document + " cannot be read", E_FAIL);
  for (int i = 1; i <= pages.Count(); ++i) {
    HENHMETAFILE page = pages.Record(i, faces);
    if (!page)
      throw EOleSysError("A page of " + document + " cannot be read", E_FAIL);
    // The metafile is deleted after it is played, or when the loop throws.
    const ScopeExit deletePage([page] { DeleteEnhMetaFile(page); });
    // A page that does not print stops the chunk; the caller then aborts the job rather than
    // ending it with pages missing.
    if (spool::PrintMetafilePage(dc, page) != spool::PagePrinted::Yes)
      return false;
  }
  return true;
}

void TRemote::PrintPages(const std::string &printer, const std::string &document, long first,
                         long last) const {
  // Exported, printed and removed a chunk of pages at a time: a long
  // document needs the memory of one chunk, here and in LibreOffice.
  const auto chunks = PageChunks(first, last, Number("PageCount"));
  // Opens the printer by name through the spooler; a name that matches no printer gives a null DC.
  HDC dc = CreateDCA("WINSPOOL", printer.c_str(), nullptr, nullptr);
  if (!dc)
    throw EOleSysError("The printer " + printer + " does not exist", E_FAIL);
  // Declared before the job starts, so it runs after the AbortDoc or EndDoc below and the DC is
  // deleted only once the job is settled.
  const ScopeExit deleteDc([dc] { DeleteDC(dc); });
  DOCINFOA info{sizeof(DOCINFOA), document.c_str(), nullptr, nullptr, 0};
  if (StartDocA(dc, &info) <= 0)
    throw EOleSysError("Printing " + document + " failed", E_FAIL);
  bool ok = true;
  // One TPdfFaces is shared by the pages of every chunk of the job.
  TPdfFaces faces;
  // An exception from any chunk aborts the job before it propagates.
  try {
    for (size_t i = 0; ok && i < chunks.size(); ++i)
      ok = PrintChunk(dc, document, chunks[i].first, chunks[i].second, faces);
  } catch (...) {
    AbortDoc(dc);
    throw;
  }
  // EndDoc is tried only when every page printed. A failed page and a failed EndDoc both end in
  // the same E_FAIL error.
  if (ok)
    ok = EndDoc(dc) > 0;
  else
    AbortDoc(dc);
  if (!ok)
    throw EOleSysError("Printing " + document + " failed", E_FAIL);
}

// Every file name handed to the LibreOffice side by the model wrappers goes through ToHostPath
// here first.
std::string HostFile(const std::string &fileName) {
  return ToHostPath(fileName);
}

// Word.
struct WordHyperlinks;

// Each Word wrapper maps an interface member to the remote member of the same name. GetHyperlinks
// is defined after WordHyperlinks because that type is only forward declared at this point.
struct WordRange : TRemote, Word::Range {
  using TRemote::TRemote;
  long Information(long type) override { return Number("Information", {std::to_string(type)}); }
  long Start() override { return Number("Start"); }
  long End() override { return Number("End"); }
  std::u16string Text() override { return TRemote::Text("Text"); }
  // The text is sent as UTF-8.
  void InsertBefore(const std::u16string &text) override {
    Value("InsertBefore", {WideToUtf8(text)});
  }
  Ref<Word::Hyperlinks> GetHyperlinks() override;
};

struct WordHyperlink : TRemote, Word::Hyperlink {
  using TRemote::TRemote;
  // Any nonzero number counts as true.
  bool ExtraInfoRequired() override { return Number("ExtraInfoRequired") != 0; }
  long Type() override { return Number("Type"); }
  Ref<Word::Range> GetRange() override { return Make<WordRange>("Range"); }
  std::u16string Address() override { return Text("Address"); }
  std::u16string SubAddress() override { return Text("SubAddress"); }
};

struct WordHyperlinks : TRemote, Word::Hyperlinks {
  using TRemote::TRemote;
  long Count() override { return Number("Count"); }
  Ref<Word::Hyperlink> Item(long i) override {
    return Make<WordHyperlink>("Item", {std::to_string(i)});
  }
};

Ref<Word::Hyperlinks> WordRange::GetHyperlinks() {
  return Make<WordHyperlinks>("Hyperlinks");
}

struct WordFont : TRemote, Word::Font {
  using TRemote::TRemote;
  void SetUnderline(long v) override { Value("SetUnderline", {std::to_string(v)}); }
};
struct WordStyle : TRemote, Word::Style {
  using TRemote::TRemote;
  Ref<Word::Font> GetFont() override { return Make<WordFont>("Font"); }
};
struct WordStyles : TRemote, Word::Styles {
  using TRemote::TRemote;
  Ref<Word::Style> Item(long i) override { return Make<WordStyle>("Item", {std::to_string(i)}); }
};
struct WordTextFrame : TRemote, Word::TextFrame {
  using TRemote::TRemote;
  Ref<Word::Range> TextRange() override { return Make<WordRange>("TextRange"); }
};
struct WordShape : TRemote, Word::Shape {
  using TRemote::TRemote;
  Ref<Word::TextFrame> GetTextFrame() override { return Make<WordTextFrame>("TextFrame"); }
};
struct WordShapes : TRemote, Word::Shapes {
  using TRemote::TRemote;
  long Count() override { return Number("Count"); }
  Ref<Word::Shape> Item(long i) override { return Make<WordShape>("Item", {std::to_string(i)}); }
};
struct WordParagraph : TRemote, Word::Paragraph {
  using TRemote::TRemote;
  Ref<Word::Paragraph> Next(long n) override {
    return Make<WordParagraph>("Next", {std::to_string(n)});
  }
  std::u16string GetStyle() override { return Text("Style"); }
  Ref<Word::Range> GetRange() override { return Make<WordRange>("Range"); }
};
struct WordParagraphs : TRemote, Word::Paragraphs {
  using TRemote::TRemote;
  long Count() override { return Number("Count"); }
  Ref<Word::Paragraph> Item(long i) override {
    return Make<WordParagraph>("Item", {std::to_string(i)});
  }
};
struct WordBookmark : TRemote, Word::Bookmark {
  using TRemote::TRemote;
  std::u16string Name() override { return Text("Name"); }
  Ref<Word::Range> GetRange() override { return Make<WordRange>("Range"); }
};
struct WordBookmarks : TRemote, Word::Bookmarks {
  using TRemote::TRemote;
  // The flag is sent as "1" or "0".
  void SetShowHidden(bool v) override { Value("SetShowHidden", {v ? "1" : "0"}); }
  long Count() override { return Number("Count"); }
  Ref<Word::Bookmark> Item(long i) override {
    return Make<WordBookmark>("Item", {std::to_string(i)});
  }
};

struct WordDocument : TRemote, Word::Document {
  using TRemote::TRemote;
  Ref<Word::Styles> GetStyles() override { return Make<WordStyles>("Styles"); }
  Ref<Word::Hyperlinks> GetHyperlinks() override { return Make<WordHyperlinks>("Hyperlinks"); }
  Ref<Word::Shapes> GetShapes() override { return Make<WordShapes>("Shapes"); }
  // The argument is ignored. The job goes to the bridge's active printer and is named "Microsoft
  // Word - " plus the document's name in the ANSI code page.
  void PrintOut(bool) override {
    PrintPages(bridge->ActivePrinter, "Microsoft Word - " + WideToAnsi(Name()));
  }
  std::u16string Name() override { return Text("Name"); }
  Ref<Word::Paragraphs> GetParagraphs() override { return Make<WordParagraphs>("Paragraphs"); }
  Ref<Word::Bookmarks> GetBookmarks() override { return Make<WordBookmarks>("Bookmarks"); }
  void Close(long saveChanges) override { Value("Close", {std::to_string(saveChanges)}); }
};

struct WordDocuments : TRemote, Word::Documents {
  using TRemote::TRemote;
  // Read-only whatever is asked: the document on disk is never changed.
  Ref<Word::Document> Open(const std::string &fileName, bool, bool, bool) override {
    // The three flags are ignored; only the host path reaches the remote Open.
    return Make<WordDocument>("Open", {HostFile(fileName)});
  }
};

struct WordApplication : TRemote, Word::Application {
  using TRemote::TRemote;
  void SetVisible(bool v) override { Value("SetVisible", {v ? "1" : "0"}); }
  // The active printer is not remote state: getting and setting it use the bridge's field, which
  // WordDocument::PrintOut reads.
  std::string GetActivePrinter() override { return bridge->ActivePrinter; }
  void SetActivePrinter(const std::string &printer) override { bridge->ActivePrinter = printer; }
  Ref<Word::Documents> GetDocuments() override {
    // Built on id 0, the application itself, so Open is called on the application and releasing
    // the collection sends nothing.
    return std::make_shared<WordDocuments>(bridge, 0);
  }
  void Quit() override { Value("Quit"); }
};

// Excel.
struct ExcelWorkbook : TRemote, Excel::Workbook {
  using TRemote::TRemote;
  // Copies, preview and locale are ignored, and the workbook prints to the printer passed in, not
  // to the bridge's. The name arrives as UTF-8 and goes through wide text to ANSI for the job
  // name.
  void PrintOut(long, bool, const std::string &printer, LCID) override {
    PrintPages(printer, "Microsoft Excel - " + WideToAnsi(Utf8ToWide(Value("Name"))));
  }
  void Close(long saveChanges, LCID) override { Value("Close", {std::to_string(saveChanges)}); }
};
struct ExcelWorkbooks : TRemote, Excel::Workbooks {
  using TRemote::TRemote;
  Ref<Excel::Workbook> Open(const std::string &fileName, bool, LCID) override {
    return Make<ExcelWorkbook>("Open", {HostFile(fileName)});
  }
};
struct ExcelApplication : TRemote, Excel::Application {
  using TRemote::TRemote;
  void SetVisible(bool v, LCID) override { Value("SetVisible", {v ? "1" : "0"}); }
  Ref<Excel::Workbooks> GetWorkbooks() override {
    return std::make_shared<ExcelWorkbooks>(bridge, 0);
  }
  void Quit() override { Value("Quit"); }
};

// PowerPoint.
struct PowerPointSlide : PowerPoint::Slide {
  // Not a TRemote: a slide holds the presentation's id and its own 1-based index, owns no remote
  // object and releases nothing when freed.
  Bridge bridge;
  long presentation, index;
  PowerPointSlide(Bridge b, long p, long i) : bridge(std::move(b)), presentation(p), index(i) {}
  // The two trailing numbers are ignored. The lowered filter becomes the extension: name "slide"
  // with filter "PNG" is exported to the host path of "slide" plus ".png", and the filter is also
  // passed on as given.
  void Export(const std::string &fileName, const std::string &filter, long, long) override {
    bridge->Call(presentation, "ExportSlide",
                 {std::to_string(index), HostFile(fileName) + "." + LowerCase(filter), filter});
  }
};
struct PowerPointSlides : PowerPoint::Slides {
  Bridge bridge;
  long presentation;
  PowerPointSlides(Bridge b, long p) : bridge(std::move(b)), presentation(p) {}
  // The count is asked of the presentation on every call, never cached.
  long Count() override {
    return std::atol(bridge->Call(presentation, "SlideCount").value.c_str());
  }
  Ref<PowerPoint::Slide> Item(long i) override {
    // The index is checked here because the slide makes no remote call until it exports; 0 or
    // Count()+1 raises DISP_E_BADINDEX.
    if (i < 1 || i > Count())
      throw EOleSysError("The slide index is out of range", DISP_E_BADINDEX);
    return std::make_shared<PowerPointSlide>(bridge, presentation, i);
  }
};
// Holds only the bridge, so reading or setting the printer uses the bridge's shared field.
struct PowerPointPrintOptions : PowerPoint::PrintOptions {
  Bridge bridge;
  explicit PowerPointPrintOptions(Bridge b) : bridge(std::move(b)) {}
  std::string GetActivePrinter() override { return bridge->ActivePrinter; }
  void SetActivePrinter(const std::string &printer) override { bridge->ActivePrinter = printer; }
  // Pages are always printed in colour and in the foreground.
  void SetPrintColorType(long) override {}
  void SetPrintInBackground(long) override {}
};
struct PowerPointPresentation : TRemote, PowerPoint::Presentation {
  using TRemote::TRemote;
  std::u16string Name() override { return Text("Name"); }
  Ref<PowerPoint::Slides> GetSlides() override {
    // The slides use this presentation's id without owning it.
    return std::make_shared<PowerPointSlides>(bridge, object);
  }
  Ref<PowerPoint::PrintOptions> GetPrintOptions() override {
    return std::make_shared<PowerPointPrintOptions>(bridge);
  }
  // Only the range is used. It reaches PageChunks, where 0, 0 means the whole presentation.
  void PrintOut(long from, long to, long, long) override {
    PrintPages(bridge->ActivePrinter, "Microsoft PowerPoint - " + WideToAnsi(Name()), from, to);
  }
  void Close() override { Value("Close"); }
};
struct PowerPointPresentations : TRemote, PowerPoint::Presentations {
  using TRemote::TRemote;
  Ref<PowerPoint::Presentation> Open(const std::string &fileName) override {
    return Make<PowerPointPresentation>("Open", {HostFile(fileName)});
  }
};
struct PowerPointApplication : TRemote, PowerPoint::Application {
  using TRemote::TRemote;
  Ref<PowerPoint::Presentations> GetPresentations() override {
    return std::make_shared<PowerPointPresentations>(bridge, 0);
  }
  void Quit() override { Value("Quit"); }
};

// Any document, printed under its file name.
struct AnyDocument : TRemote {
  using TRemote::TRemote;
  // Prints a file of any kind through the helper started for the "Document" ProgID, with the job
  // named after the file.
  void Print(const std::string &printer, const std::string &name) const {
    PrintPages(printer, name);
  }
  void Close() const { Value("Close"); }
};

} // namespace

void PrintDocument(const std::string &hostFile, const std::string &printer) {
  // An empty path means LibreOffice was not found, reported with the same code a failed server
  // start gives.
  const std::string program = FindLibreOffice();
  if (program.empty())
    throw EOleSysError("LibreOffice is not installed", CO_E_SERVER_EXEC_FAILURE);
  // A hidden helper of its own, used for this one document.
  auto bridge = std::make_shared<TOfficeBridge>("Document", program, false);
  {
    // The file is opened on the application (id 0) as given, without HostFile, since the caller
    // passes a host path.
    AnyDocument document(bridge, bridge->Call(0, "Open", {hostFile}).object);
    // The job takes the last path part: "/a/b/report.odt" gives "report.odt". A path without a
    // slash is used whole, since npos + 1 wraps to 0.
    const std::string name = Utf8ToAnsi(hostFile.substr(hostFile.find_last_of('/') + 1));
    try {
      document.Print(printer, name);
    } catch (...) {
      // The document is closed whether printing succeeded or threw, and the exception is then
      // rethrown.
      document.Close();
      throw;
    }
    document.Close();
  }
  // The inner block has ended by now, so the document's Release reaches the helper before Quit.
  bridge->Call(0, "Quit");
}

Office::Ref<Office::OfficeObject> MakeLibreOfficeModel(const std::string &progId,
                                                       std::shared_ptr<TOfficeBridge> bridge) {
  // Any ProgID other than Word or Excel gets the PowerPoint model; each application wrapper stands
  // on id 0.
  if (SameText(progId, WordProgId))
    return std::make_shared<WordApplication>(std::move(bridge), 0);
  if (SameText(progId, ExcelProgId))
    return std::make_shared<ExcelApplication>(std::move(bridge), 0);
  return std::make_shared<PowerPointApplication>(std::move(bridge), 0);
}

} // namespace ql::office
