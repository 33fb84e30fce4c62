/*
 * Scripts the object models of Word, Excel and PowerPoint for printing tests. TOfficeScript holds
 * what the documents contain, which calls fail, and a log of every call, and each scripted object
 * keeps a reference to that one script. Every member first goes through TOfficeScript::Call, which
 * logs it and may throw; only after that does it read the script or return a fresh object built
 * from it, so a failed call has no other effect. Objects read the script's vectors when they are
 * created or called, so a test can edit the script between calls. TScriptedOffice registers a
 * class object whose factory logs Connect and hands out one of the three applications, all sharing
 * its script, so every object must be released before TScriptedOffice is destroyed.
 */
#pragma once
// A scripted stand-in for the Office applications: a class of this process
// registered under the three ProgIDs, whose object models log every member
// called and fail on cue (the n-th call, or every call of a member). Word's
// and PowerPoint's PrintOut print real pages to the active printer.
#include "platform/base/WinError.h"
#include "platform/base/WinNls.h"
#include "platform/com/ComTypes.h"
#include "platform/fs/HostPath.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiText.h"
#include "platform/office/OfficeClasses.h"
#include "platform/office/OfficeServer.h"
#include "platform/spooler/PrinterDc.h"
#include "platform/spooler/WinSpool.h"
#include "platform/vcl/SysUtils.h"

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Contents and failure rules for one test, together with the log that Call builds; every scripted
// object reads and writes this one instance.
struct TOfficeScript {
  struct Link {
    std::u16string text, address, subAddress;
    // Returned by Information for the active end page of the link's range; pages count from 1.
    long page = 1;
    // Returned unchanged by Hyperlink.Type, as extraInfo is by Hyperlink.ExtraInfoRequired.
    long type = 0;
    bool extraInfo = false;
  };
  struct Paragraph {
    std::u16string style, text;
    long page = 1;
  };
  struct Bookmark {
    std::u16string name;
    long page = 1;
  };

  std::vector<std::string> calls; // "Object.Member" in call order
  long failAt = 0;                // the call that fails (1-based), 0 for none
  std::set<std::string> failing;  // members that fail whenever called
  // Answered by Document.Name and Presentation.Name, and, converted to ANSI, put after the
  // application's prefix in the name of each printed job.
  std::u16string name = u"Report.doc";
  // Pages printed by Document.PrintOut and Workbook.PrintOut; PowerPoint prints the page range it
  // is given instead.
  long pages = 1;
  std::vector<Link> links;
  std::vector<std::vector<Link>> shapes; // the links of each shape's text frame
  std::vector<Paragraph> paragraphs;
  std::vector<Bookmark> bookmarks;
  // Answered by Slides.Count; Slides.Item returns a slide for any index.
  long slides = 0;
  std::string printer;                        // the active printer, as set
  std::vector<std::u16string> insertedBefore; // texts that received a marker

  // The member whose call, the endsAtTime-th time, ends the application
  // (its process dies): that call and every later one of that instance fail
  // as calls of a server that is gone; a new instance works again.
  std::string endsAt;
  // Counted over the whole log, across instances, so with 2 the second call of endsAt since the
  // script was made ends the application.
  long endsAtTime = 1;
  // Set by Call when endsAt is reached, cleared only when a Connect call is logged.
  bool ended = false;
  // Members that fail (E_FAIL) only the given time they are called.
  std::map<std::string, long> failingOnce;

  // Logs the member, then applies the rules in order: Connect revives an ended application,
  // reaching endsAt ends it, an ended application fails with RPC_E_DISCONNECTED, and then
  // failingOnce, failAt and failing throw E_FAIL. The call is logged even when it throws, so
  // CountOf and failAt count failed calls too.
  void Call(const std::string &member) {
    calls.push_back(member);
    // Reset before the endsAt check, so each new instance starts alive.
    if (member == "Connect")
      ended = false;
    // CountOf already includes this call: with endsAtTime 1, the first call of endsAt itself
    // fails.
    if (member == endsAt && CountOf(member) == endsAtTime)
      ended = true;
    if (ended)
      throw EOleSysError(member + ": the application has ended", RPC_E_DISCONNECTED);
    const auto once = failingOnce.find(member);
    if (once != failingOnce.end() && CountOf(member) == once->second)
      throw EOleSysError(member + " failed", E_FAIL);
    // The log size is this call's 1-based position: with failAt 3 the third logged call fails,
    // whatever its member, and failAt 0 never matches because the log holds at least this call.
    if (long(calls.size()) == failAt || failing.count(member))
      throw EOleSysError(member + " failed", E_FAIL);
  }
  // Scans the whole log for equal entries; members logged with an argument, such as
  // Styles.Item(3), count apart from each other.
  long CountOf(const std::string &member) const {
    long n = 0;
    for (const auto &c : calls)
      n += c == member;
    return n;
  }
  // Prints the pages as a job of that document name to the active printer.
  void PrintPages(const std::string &document, long count) const {
    // Opens a device context on the named printer through the spooler; the printer is whatever
    // ActivePrinter or Workbook.PrintOut stored last.
    HDC dc = CreateDCA("WINSPOOL", printer.c_str(), nullptr, nullptr);
    if (!dc)
      throw EOleSysError("no printer " + printer, E_FAIL);
    // The document name given becomes the job's name in the spooler.
    DOCINFOA info{sizeof(DOCINFOA), document.c_str(), nullptr, nullptr, 0};
    StartDocA(dc, &info);
    // Each page carries one short text; with count 0 or less the loop adds no page.
    for (long i = 0; i < count; ++i) {
      StartPage(dc);
      TextOutA(dc, 100, 100, "page", 4);
      EndPage(dc);
    }
    EndDoc(dc);
    DeleteDC(dc);
  }
};

namespace scripted {

using Office::Ref;

// A Word range with fixed text and page: Start is always 10 and End follows the text, so the text
// abc gives 10 and 13.
struct Range : Word::Range {
  TOfficeScript &s;
  std::u16string text;
  long page;
  std::vector<TOfficeScript::Link> links;
  Range(TOfficeScript &script, std::u16string t, long p, std::vector<TOfficeScript::Link> l = {})
      : s(script), text(std::move(t)), page(p), links(std::move(l)) {}
  // Only wdActiveEndPageNumber is answered; every other type gives 0.
  long Information(long type) override {
    s.Call("Range.Information");
    return type == Word::wdActiveEndPageNumber ? page : 0;
  }
  long Start() override { return s.Call("Range.Start"), 10; }
  long End() override { return s.Call("Range.End"), 10 + long(text.size()); }
  std::u16string Text() override { return s.Call("Range.Text"), text; }
  // Prepends the marker and records the whole new text, so the marker "> " on Intro records ">
  // Intro"; a second insert on the same range records both markers.
  void InsertBefore(const std::u16string &t) override {
    s.Call("Range.InsertBefore");
    text = t + text;
    s.insertedBefore.push_back(text);
  }
  Ref<Word::Hyperlinks> GetHyperlinks() override;
};

struct Hyperlink : Word::Hyperlink {
  TOfficeScript &s;
  TOfficeScript::Link link;
  Hyperlink(TOfficeScript &script, TOfficeScript::Link l) : s(script), link(std::move(l)) {}
  bool ExtraInfoRequired() override {
    return s.Call("Hyperlink.ExtraInfoRequired"), link.extraInfo;
  }
  long Type() override { return s.Call("Hyperlink.Type"), link.type; }
  // The link's range carries its text and page but no hyperlinks of its own.
  Ref<Word::Range> GetRange() override {
    s.Call("Hyperlink.Range");
    return std::make_shared<Range>(s, link.text, link.page);
  }
  std::u16string Address() override { return s.Call("Hyperlink.Address"), link.address; }
  std::u16string SubAddress() override { return s.Call("Hyperlink.SubAddress"), link.subAddress; }
};

struct Hyperlinks : Word::Hyperlinks {
  TOfficeScript &s;
  std::vector<TOfficeScript::Link> links;
  Hyperlinks(TOfficeScript &script, std::vector<TOfficeScript::Link> l)
      : s(script), links(std::move(l)) {}
  long Count() override { return s.Call("Hyperlinks.Count"), long(links.size()); }
  Ref<Word::Hyperlink> Item(long i) override {
    s.Call("Hyperlinks.Item");
    // Items are 1-based; index 0, or one past Count, makes at() throw std::out_of_range rather
    // than an EOleSysError.
    return std::make_shared<Hyperlink>(s, links.at(size_t(i - 1)));
  }
};

// Defined here, after Hyperlinks, because make_shared needs its full type; the new collection
// copies this range's links.
inline Ref<Word::Hyperlinks> Range::GetHyperlinks() {
  s.Call("Range.Hyperlinks");
  return std::make_shared<Hyperlinks>(s, links);
}

struct Font : Word::Font {
  TOfficeScript &s;
  explicit Font(TOfficeScript &script) : s(script) {}
  // The underline value is not kept; only the logged call shows that it was set.
  void SetUnderline(long) override { s.Call("Font.Underline"); }
};
struct Style : Word::Style {
  TOfficeScript &s;
  explicit Style(TOfficeScript &script) : s(script) {}
  Ref<Word::Font> GetFont() override { return s.Call("Style.Font"), std::make_shared<Font>(s); }
};
struct Styles : Word::Styles {
  TOfficeScript &s;
  explicit Styles(TOfficeScript &script) : s(script) {}
  Ref<Word::Style> Item(long i) override {
    // The index is part of the logged member, so failing, failingOnce and endsAt must name it in
    // the same form.
    s.Call("Styles.Item(" + std::to_string(i) + ")");
    return std::make_shared<Style>(s);
  }
};

struct TextFrame : Word::TextFrame {
  TOfficeScript &s;
  std::vector<TOfficeScript::Link> links;
  TextFrame(TOfficeScript &script, std::vector<TOfficeScript::Link> l)
      : s(script), links(std::move(l)) {}
  // The frame's range has empty text on page 1 and carries the shape's links, which is how shape
  // hyperlinks are reached.
  Ref<Word::Range> TextRange() override {
    s.Call("TextFrame.TextRange");
    return std::make_shared<Range>(s, u"", 1, links);
  }
};
struct Shape : Word::Shape {
  TOfficeScript &s;
  std::vector<TOfficeScript::Link> links;
  Shape(TOfficeScript &script, std::vector<TOfficeScript::Link> l)
      : s(script), links(std::move(l)) {}
  Ref<Word::TextFrame> GetTextFrame() override {
    s.Call("Shape.TextFrame");
    return std::make_shared<TextFrame>(s, links);
  }
};
struct Shapes : Word::Shapes {
  TOfficeScript &s;
  explicit Shapes(TOfficeScript &script) : s(script) {}
  long Count() override { return s.Call("Shapes.Count"), long(s.shapes.size()); }
  Ref<Word::Shape> Item(long i) override {
    s.Call("Shapes.Item");
    // Each shape gets a copy of its entry in shapes, under the same 1-based rule as
    // Hyperlinks.Item.
    return std::make_shared<Shape>(s, s.shapes.at(size_t(i - 1)));
  }
};

struct Paragraph : Word::Paragraph {
  TOfficeScript &s;
  size_t index;
  Paragraph(TOfficeScript &script, size_t i) : s(script), index(i) {}
  // Moves by index without a bounds check: stepping past the last paragraph succeeds, and only the
  // next Style or Range call throws std::out_of_range.
  Ref<Word::Paragraph> Next(long count) override {
    s.Call("Paragraph.Next");
    return std::make_shared<Paragraph>(s, index + size_t(count));
  }
  // Reads the script at call time, so edits to paragraphs between calls show through.
  std::u16string GetStyle() override {
    return s.Call("Paragraph.Style"), s.paragraphs.at(index).style;
  }
  Ref<Word::Range> GetRange() override {
    s.Call("Paragraph.Range");
    return std::make_shared<Range>(s, s.paragraphs.at(index).text, s.paragraphs.at(index).page);
  }
};
struct Paragraphs : Word::Paragraphs {
  TOfficeScript &s;
  explicit Paragraphs(TOfficeScript &script) : s(script) {}
  long Count() override { return s.Call("Paragraphs.Count"), long(s.paragraphs.size()); }
  Ref<Word::Paragraph> Item(long i) override {
    s.Call("Paragraphs.Item");
    // Item(1) is the first paragraph; the index is checked only when Style or Range is read.
    return std::make_shared<Paragraph>(s, size_t(i - 1));
  }
};

struct Bookmark : Word::Bookmark {
  TOfficeScript &s;
  TOfficeScript::Bookmark mark;
  Bookmark(TOfficeScript &script, TOfficeScript::Bookmark b) : s(script), mark(std::move(b)) {}
  std::u16string Name() override { return s.Call("Bookmark.Name"), mark.name; }
  // A bookmark's range has empty text and answers only with its page.
  Ref<Word::Range> GetRange() override {
    s.Call("Bookmark.Range");
    return std::make_shared<Range>(s, u"", mark.page);
  }
};
struct Bookmarks : Word::Bookmarks {
  TOfficeScript &s;
  explicit Bookmarks(TOfficeScript &script) : s(script) {}
  void SetShowHidden(bool) override { s.Call("Bookmarks.ShowHidden"); }
  long Count() override { return s.Call("Bookmarks.Count"), long(s.bookmarks.size()); }
  Ref<Word::Bookmark> Item(long i) override {
    s.Call("Bookmarks.Item");
    return std::make_shared<Bookmark>(s, s.bookmarks.at(size_t(i - 1)));
  }
};

struct Document : Word::Document {
  TOfficeScript &s;
  explicit Document(TOfficeScript &script) : s(script) {}
  Ref<Word::Styles> GetStyles() override {
    return s.Call("Document.Styles"), std::make_shared<Styles>(s);
  }
  Ref<Word::Hyperlinks> GetHyperlinks() override {
    s.Call("Document.Hyperlinks");
    return std::make_shared<Hyperlinks>(s, s.links);
  }
  Ref<Word::Shapes> GetShapes() override {
    return s.Call("Document.Shapes"), std::make_shared<Shapes>(s);
  }
  void PrintOut(bool) override {
    s.Call("Document.PrintOut");
    // The bool argument is ignored; s.pages pages print under the document's name.
    s.PrintPages("Microsoft Word - " + ql::WideToAnsi(s.name), s.pages);
  }
  std::u16string Name() override { return s.Call("Document.Name"), s.name; }
  Ref<Word::Paragraphs> GetParagraphs() override {
    s.Call("Document.Paragraphs");
    return std::make_shared<Paragraphs>(s);
  }
  Ref<Word::Bookmarks> GetBookmarks() override {
    s.Call("Document.Bookmarks");
    return std::make_shared<Bookmarks>(s);
  }
  // saveChanges is part of the logged member, so the log shows which value was passed.
  void Close(long saveChanges) override {
    s.Call("Document.Close(" + std::to_string(saveChanges) + ")");
  }
};
struct Documents : Word::Documents {
  TOfficeScript &s;
  explicit Documents(TOfficeScript &script) : s(script) {}
  // The path and the other flags are ignored; a read-only open logs a different member, so the log
  // tells the two apart and a rule can fail either one alone.
  Ref<Word::Document> Open(const std::string &, bool, bool readOnly, bool) override {
    s.Call(readOnly ? "Documents.Open(read-only)" : "Documents.Open");
    return std::make_shared<Document>(s);
  }
};
struct WordApp : Word::Application {
  TOfficeScript &s;
  explicit WordApp(TOfficeScript &script) : s(script) {}
  // Word and Excel log the same Application.Visible, and all three applications the same
  // Application.Quit, so a rule on these names hits whichever application is called.
  void SetVisible(bool) override { s.Call("Application.Visible"); }
  std::string GetActivePrinter() override { return s.Call("Application.ActivePrinter"), s.printer; }
  // The printer name is part of the logged member, and it is stored only when Call does not throw,
  // so a failed set leaves the old printer.
  void SetActivePrinter(const std::string &p) override {
    s.Call("Application.ActivePrinter=" + p);
    s.printer = p;
  }
  Ref<Word::Documents> GetDocuments() override {
    return s.Call("Application.Documents"), std::make_shared<Documents>(s);
  }
  void Quit() override { s.Call("Application.Quit"); }
};

struct Workbook : Excel::Workbook {
  TOfficeScript &s;
  explicit Workbook(TOfficeScript &script) : s(script) {}
  // Excel takes the printer as an argument and stores it before printing, so it stays the active
  // printer for later calls.
  void PrintOut(long, bool, const std::string &printer, LCID) override {
    s.Call("Workbook.PrintOut");
    s.printer = printer;
    s.PrintPages("Microsoft Excel - " + ql::WideToAnsi(s.name), s.pages);
  }
  void Close(long saveChanges, LCID) override {
    s.Call("Workbook.Close(" + std::to_string(saveChanges) + ")");
  }
};
struct Workbooks : Excel::Workbooks {
  TOfficeScript &s;
  explicit Workbooks(TOfficeScript &script) : s(script) {}
  Ref<Excel::Workbook> Open(const std::string &, bool, LCID) override {
    return s.Call("Workbooks.Open"), std::make_shared<Workbook>(s);
  }
};
struct ExcelApp : Excel::Application {
  TOfficeScript &s;
  explicit ExcelApp(TOfficeScript &script) : s(script) {}
  void SetVisible(bool, LCID) override { s.Call("Application.Visible"); }
  Ref<Excel::Workbooks> GetWorkbooks() override {
    return s.Call("Application.Workbooks"), std::make_shared<Workbooks>(s);
  }
  void Quit() override { s.Call("Application.Quit"); }
};

struct Slide : PowerPoint::Slide {
  TOfficeScript &s;
  explicit Slide(TOfficeScript &script) : s(script) {}
  // A plain Windows metafile holding nothing but its end record.
  void Export(const std::string &fileName, const std::string &filter, long, long) override {
    // Writes to fileName with the lowercased filter as extension, through the host path; the size
    // arguments are ignored, and every slide exports the same content.
    s.Call("Slide.Export");
    const unsigned char wmf[] = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0,
                                 3, 0, 0, 0, 0, 0, 3,  0, 0, 0, 0, 0};
    std::ofstream(ql::ToHostPath(fileName + "." + LowerCase(filter)), std::ios::binary)
        .write(reinterpret_cast<const char *>(wmf), sizeof wmf);
  }
};
struct Slides : PowerPoint::Slides {
  TOfficeScript &s;
  explicit Slides(TOfficeScript &script) : s(script) {}
  long Count() override { return s.Call("Slides.Count"), s.slides; }
  Ref<PowerPoint::Slide> Item(long) override {
    return s.Call("Slides.Item"), std::make_shared<Slide>(s);
  }
};
struct PrintOptions : PowerPoint::PrintOptions {
  TOfficeScript &s;
  explicit PrintOptions(TOfficeScript &script) : s(script) {}
  std::string GetActivePrinter() override {
    return s.Call("PrintOptions.ActivePrinter"), s.printer;
  }
  void SetActivePrinter(const std::string &p) override {
    s.Call("PrintOptions.ActivePrinter=" + p);
    s.printer = p;
  }
  void SetPrintColorType(long) override { s.Call("PrintOptions.PrintColorType"); }
  void SetPrintInBackground(long) override { s.Call("PrintOptions.PrintInBackground"); }
};
struct Presentation : PowerPoint::Presentation {
  TOfficeScript &s;
  explicit Presentation(TOfficeScript &script) : s(script) {}
  std::u16string Name() override { return s.Call("Presentation.Name"), s.name; }
  Ref<PowerPoint::Slides> GetSlides() override {
    return s.Call("Presentation.Slides"), std::make_shared<Slides>(s);
  }
  Ref<PowerPoint::PrintOptions> GetPrintOptions() override {
    return s.Call("Presentation.PrintOptions"), std::make_shared<PrintOptions>(s);
  }
  void PrintOut(long from, long to, long, long) override {
    s.Call("Presentation.PrintOut");
    // One page per slide of the range: from 2 to 4 gives 3 pages, and s.pages is not used here.
    s.PrintPages("Microsoft PowerPoint - " + ql::WideToAnsi(s.name), to - from + 1);
  }
  void Close() override { s.Call("Presentation.Close"); }
};
struct Presentations : PowerPoint::Presentations {
  TOfficeScript &s;
  explicit Presentations(TOfficeScript &script) : s(script) {}
  Ref<PowerPoint::Presentation> Open(const std::string &) override {
    return s.Call("Presentations.Open"), std::make_shared<Presentation>(s);
  }
};
struct PowerPointApp : PowerPoint::Application {
  TOfficeScript &s;
  explicit PowerPointApp(TOfficeScript &script) : s(script) {}
  Ref<PowerPoint::Presentations> GetPresentations() override {
    return s.Call("Application.Presentations"), std::make_shared<Presentations>(s);
  }
  void Quit() override { s.Call("Application.Quit"); }
};

} // namespace scripted

// Registers the stand-in as the three applications for the test's life.
class TScriptedOffice {
public:
  TOfficeScript script;
  static constexpr const char *ClassId = "{5C3E0D4A-7B1F-4E2A-9C61-0A1B2C3D4E5F}";

  // Points the three ProgIDs at one class id, then registers the factory behind it.
  TScriptedOffice() {
    for (const char *progId :
         {ql::office::WordProgId, ql::office::ExcelProgId, ql::office::PowerPointProgId})
      ql::office::RegisterApplicationClass(progId, ClassId, "scripted");
    ql::office::RegisterClassObject(ClassId, [this](const std::string &progId) {
      // Logged first, so a failing or ended rule on Connect makes creation itself throw, while a
      // successful Connect revives an ended application.
      script.Call("Connect");
      if (progId == ql::office::WordProgId)
        return Office::Ref<Office::OfficeObject>(std::make_shared<scripted::WordApp>(script));
      if (progId == ql::office::ExcelProgId)
        return Office::Ref<Office::OfficeObject>(std::make_shared<scripted::ExcelApp>(script));
      // Any ProgID other than Word's or Excel's gets PowerPoint.
      return Office::Ref<Office::OfficeObject>(std::make_shared<scripted::PowerPointApp>(script));
    });
  }
  // Revokes the class object; objects already handed out still refer to script and must be gone by
  // now.
  ~TScriptedOffice() { ql::office::RevokeClassObject(ClassId); }
};
