/*
 * Prints Word documents through Word's automation server as one part of a TOfficeGroup run. With
 * heading extraction on, it also records the document's hyperlinks and marks each with "^" before
 * printing. After printing it finds the printed job in the spool folder and adds heading, bookmark
 * and hyperlink records to it. PrintWordFiles builds the group, and Run connects and swaps in the
 * engine's printer. Run then hands each file to PrintFile and finally quits Word with the saved
 * printer restored. Links and LinkTargets are parallel by index: CollectHyperlinks fills them,
 * AddBookmarks fills in TargetPage from them, and AnnotateJob writes them out.
 */
#include "common/UGlobal.h"
#include "engine/jobstore/JobStore.h"
#include "engine/jobstore/JobStoreExports.h"
#include "engine/jobstore/RecordText.h"
#include "engine/jobstore/SpoolDefs.h"
#include "engine/jobstore/SpoolFile.h"
#include "engine/printing/OfficeGroup.h"
#include "engine/printing/OfficePrinting.h"
#include "platform/base/WinNls.h"
#include "platform/office/OfficeServer.h"
#include "platform/vcl/SysUtils.h"

#include <vector>

namespace {

// The cap for every text field written here. LinkTargets are cut to the same length so that the
// bookmark comparison sees what the record keeps.
constexpr std::size_t TextLimit = 254;

void SetText(unsigned char *field, std::size_t size, const std::u16string &text) {
  // Goes through the ANSI conversion, unlike SetDocumentText, so it suits addresses and link text.
  SetFieldText(field, size, ql::WideToAnsi(text), TextLimit);
}

// Text a reader shows (headings, bookmark names): characters outside the
// code page kept.
void SetDocumentText(unsigned char *field, std::size_t size, const std::u16string &text) {
  SetFieldText(field, size, RecordTextOf(text, TextLimit), TextLimit);
}

// Bookmark names and link targets compared as the document's own strings,
// without regard to ASCII case, as far as the record keeps them.
bool SameName(std::u16string a, std::u16string b) {
  // Folds only A-Z. For example, "Intro" matches "INTRO", but "Été" does not match "été", because
  // É is left as it is.
  auto fold = [](std::u16string &s) {
    for (auto &c : s)
      if (c >= u'A' && c <= u'Z')
        c = char16_t(c - u'A' + u'a');
  };
  fold(a);
  fold(b);
  return a == b;
}

// One call of the Word printer.
class TWordPrinter {
public:
  // The printer keeps a reference to the group, so the group must outlive it.
  TWordPrinter(TOfficeGroup &run, bool extract) : group(run), ExtractWordHeadings(extract) {}

  void Run(const std::vector<std::string> &Files, bool OfficeVisible);

private:
  void Connect(bool OfficeVisible);
  void PrintFile(const std::string &file);
  // True when the application has ended.
  bool CloseDocument(bool quietly);
  // A new instance in place of one that has ended.
  void Restart();
  void CollectHyperlinks();
  void AddHyperlinkRecord(Word::Hyperlink &link);
  void AnnotateJob();
  void AddHeadings(TSpoolFile &job);
  void AddBookmarks(TSpoolFile &job);

  TOfficeGroup &group;
  bool ExtractWordHeadings;
  TWordApplication WordApp;
  bool Connected = false;
  bool Visible = false;
  std::string SavedPrinter;
  Office::Ref<Word::Document> Document;
  std::vector<THyperlinkRecord> Links;
  std::vector<std::u16string> LinkTargets; // each link's SubAddress, as the document has it
};

void TWordPrinter::Run(const std::vector<std::string> &Files, bool OfficeVisible) {
  Connect(OfficeVisible);
  group.ForEachFile(Files, Connected, [this](const std::string &file) { PrintFile(file); });
  // When the first connect or a later restart failed, there is no Word instance left to quit.
  if (!Connected)
    return;
  // SetActivePrinter runs only when Connect read a printer name, so Word is left on the printer it
  // had before the run.
  TOfficeGroup::Quit(WordApp, [this] {
    if (!SavedPrinter.empty())
      WordApp->SetActivePrinter(SavedPrinter);
    WordApp->Quit();
  });
}

void TWordPrinter::Connect(bool OfficeVisible) {
  // Stored before connecting so that Restart reconnects with the same visibility.
  Visible = OfficeVisible;
  Connected = TOfficeGroup::Connect(WordApp);
  if (!Connected)
    return;
  try {
    WordApp->SetVisible(OfficeVisible);
    SavedPrinter = WordApp->GetActivePrinter();
    WordApp->SetActivePrinter(GetPrinterName());
  } catch (...) {
    // A failure after the connection succeeded drops the instance and reports the printer as not
    // connected.
    WordApp.Disconnect();
    Connected = false;
  }
}

void TWordPrinter::PrintFile(const std::string &file) {
  // Separates a failure before PrintOut, which sends the file to shell printing, from a failure
  // during annotation, which leaves the file counted as printed.
  bool printed = false;
  Document.reset();
  try {
    Document = WordApp->GetDocuments()->Open(file, false, true, false);
    if (ExtractWordHeadings) {
      auto styles = Document->GetStyles();
      // These style and "^" changes are never saved, because CloseDocument closes with
      // wdDoNotSaveChanges.
      styles->Item(Word::wdStyleHyperlink)->GetFont()->SetUnderline(Word::wdUnderlineNone);
      styles->Item(Word::wdStyleHyperlinkFollowed)->GetFont()->SetUnderline(Word::wdUnderlineNone);
      CollectHyperlinks();
    }
    Document->PrintOut(false);
    printed = true;
    group.CountPrinted();
    if (ExtractWordHeadings) {
      group.Report("Extracting Document Data...");
      AnnotateJob();
    }
  } catch (...) {
    bool ended = TOfficeGroup::ApplicationEnded(std::current_exception());
    // CloseDocument is placed on the left of || so that it is always called; with the operands
    // swapped, an ended application would skip the close.
    ended = CloseDocument(true) || ended;
    if (!printed) {
      group.PrintByShellWithout(WordApp, file);
      ended = true; // a new instance takes the rest of the list
    }
    if (ended)
      Restart();
    return;
  }
  if (CloseDocument(false))
    Restart();
}

bool TWordPrinter::CloseDocument(bool quietly) {
  if (!Document)
    return false;
  // Moved out first, so Document is empty even when Close throws. A second call then returns
  // false.
  auto document = std::move(Document);
  return TOfficeGroup::CloseDocument([&] { document->Close(Word::wdDoNotSaveChanges); }, quietly);
}

void TWordPrinter::Restart() {
  WordApp.Disconnect();
  Connect(Visible);
}

void TWordPrinter::CollectHyperlinks() {
  Links.clear();
  LinkTargets.clear();
  group.StartSeries();
  auto hyperlinks = Document->GetHyperlinks();
  const long n = hyperlinks->Count();
  // Word collections are 1-based. This loop has no handler of its own, so a failure of the
  // collection itself reaches PrintFile's handler before PrintOut.
  for (long i = 1; i <= n; ++i) {
    group.Progress("Extracting Document Hyperlinks (", i, n);
    auto link = hyperlinks->Item(i);
    AddHyperlinkRecord(*link);
  }
  group.StartSeries();
  auto shapes = Document->GetShapes();
  const long m = shapes->Count();
  for (long i = 1; i <= m; ++i) {
    try {
      group.Progress("Extracting Document Sub-Links (", i, shapes->Count());
      // A shape without a text frame throws here and is skipped by the empty handler.
      auto links = shapes->Item(i)->GetTextFrame()->TextRange()->GetHyperlinks();
      const long k = links->Count();
      for (long j = 1; j <= k; ++j)
        AddHyperlinkRecord(*links->Item(j));
    } catch (...) {
    }
  }
}

void TWordPrinter::AddHyperlinkRecord(Word::Hyperlink &link) {
  try {
    // Only links to a range in the document, with no extra information required, are kept. Links
    // whose page number is not positive are also dropped.
    if (link.ExtraInfoRequired() || link.Type() != Word::msoHyperlinkRange)
      return;
    auto range = link.GetRange();
    const long page = range->Information(Word::wdActiveEndPageNumber);
    if (page <= 0)
      return;
    THyperlinkRecord record{};
    SetText(record.Address, sizeof record.Address, link.Address());
    const std::u16string target = link.SubAddress();
    SetText(record.SubAddress, sizeof record.SubAddress, target);
    // Measured before the "^" is inserted, so Length counts only the link's own characters.
    record.Length = std::int32_t(range->End() - range->Start());
    SetText(record.Text, sizeof record.Text, range->Text());
    record.Page = std::int32_t(page);
    range->InsertBefore(u"^");
    Links.push_back(record);
    // Pushed together with the record, so index k refers to the same link in both vectors.
    LinkTargets.push_back(target.substr(0, TextLimit));
  } catch (...) {
  }
}

void TWordPrinter::AnnotateJob() {
  TSpoolFile job;
  ScanForPrintedJobs();
  // The job is looked up by the lowercase "microsoft word - " prefix plus the document name. When
  // no job is found, Links stay in place until the next CollectHyperlinks clears them.
  if (!OpenJobForDocument(u"microsoft word - " + Document->Name(), &job))
    return;
  AddHeadings(job);
  // Must run before the link records are written, because it sets their TargetPage.
  AddBookmarks(job);
  for (const auto &record : Links)
    job.AddRecord(record.Page, sizeof record, rkHyperlink, &record);
  Links.clear();
  LinkTargets.clear();
  job.Save();
  job.Close();
}

void TWordPrinter::AddHeadings(TSpoolFile &job) {
  group.StartSeries();
  auto paragraphs = Document->GetParagraphs();
  const long n = paragraphs->Count();
  Office::Ref<Word::Paragraph> paragraph;
  if (n > 0)
    paragraph = paragraphs->Item(1);
  for (long i = 1; i <= n; ++i) {
    group.Progress("Extracting Document Data (", i, n);
    try {
      // Each paragraph is reached with Next from the one before, starting at Item(1), so a
      // document with no paragraphs fetches nothing.
      if (i > 1)
        paragraph = paragraph->Next(1);
      const int level = GetHeadingLevel(ql::WideToAnsi(paragraph->GetStyle()));
      if (level <= 0)
        continue;
      auto range = paragraph->GetRange();
      const long page = range->Information(Word::wdActiveEndPageNumber);
      if (page <= 0)
        continue;
      THeadingRecord record{};
      SetDocumentText(record.Text, sizeof record.Text, range->Text());
      record.Page = std::int32_t(page);
      record.Level = level;
      job.AddRecord(record.Page, sizeof record, rkHeading, &record);
    } catch (...) {
    }
  }
}

void TWordPrinter::AddBookmarks(TSpoolFile &job) {
  group.StartSeries();
  auto bookmarks = Document->GetBookmarks();
  // Hidden bookmarks are included in the count and the loop.
  bookmarks->SetShowHidden(true);
  const long n = bookmarks->Count();
  for (long i = 1; i <= n; ++i) {
    group.Progress("Extracting Bookmarks (", i, n);
    try {
      auto bookmark = bookmarks->Item(i);
      const long page = bookmark->GetRange()->Information(Word::wdActiveEndPageNumber);
      if (page <= 0)
        continue;
      TBookmarkRecord record{};
      const std::u16string name = bookmark->Name().substr(0, TextLimit);
      SetDocumentText(record.Name, sizeof record.Name, name);
      record.Page = std::int32_t(page);
      for (size_t k = 0; k < Links.size(); ++k) {
        auto &link = Links[k];
        // Only links inside the document (an empty Address and a non-empty SubAddress) are
        // matched. When several bookmark names fold to the same text, the last one sets
        // TargetPage.
        if (FieldText(link.Address, sizeof link.Address).empty() && !LinkTargets[k].empty() &&
            SameName(LinkTargets[k], name))
          link.TargetPage = record.Page;
      }
      job.AddRecord(record.Page, sizeof record, rkBookmark, &record);
    } catch (...) {
    }
  }
}

} // namespace

int GetHeadingLevel(const std::string &StyleName) {
  const std::string name = LowerCase(StyleName);
  // The name must start with "heading". The first level whose "heading N" text appears wins:
  // "Heading 2" gives 2, "Heading 12" gives 1 (it contains "heading 1"), and "Heading Outline"
  // gives 0.
  if (name.rfind("heading", 0) != 0)
    return 0;
  for (int level = 1; level <= 9; ++level)
    if (name.find("heading " + std::to_string(level)) != std::string::npos)
      return level;
  return 0;
}

void PrintWordFiles(TPrintStatusCallback StatusCallback, HWND Handle,
                    const std::vector<std::string> &Files, bool ExtractWordHeadings,
                    bool OfficeVisible, bool QuickViewPrinting, bool Wait,
                    std::int16_t &PrintedCount, std::string &FailedFiles, IDispatch *Events) {
  TOfficeGroup group(StatusCallback, Handle, QuickViewPrinting, Wait, PrintedCount, FailedFiles,
                     Events);
  TWordPrinter(group, ExtractWordHeadings).Run(Files, OfficeVisible);
}
