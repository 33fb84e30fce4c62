/*
 * Abstract interfaces for the parts of Word's object model that printing uses, each an
 * Office::OfficeObject that hands back its children through Ref. Calls run from Application to
 * Documents to an opened Document. From the Document they reach its styles, hyperlinks, shapes,
 * paragraphs and bookmarks, and from most of those a Range that gives text, position and page. The
 * constants are the numeric arguments these calls take.
 */
#pragma once
// The members of Word's object model that printing calls. Text crosses as
// UTF-16; failures raise EOleSysError.
#include "platform/office/OfficeObject.h"

#include <string>

namespace Word {

using Office::Ref;

// Built-in styles are picked by these negative indices through Styles::Item.
inline constexpr long wdStyleHyperlink = -86;
inline constexpr long wdStyleHyperlinkFollowed = -87;
inline constexpr long wdUnderlineNone = 0;
inline constexpr long wdActiveEndPageNumber = 3;
inline constexpr long wdDoNotSaveChanges = 0;
inline constexpr long msoHyperlinkRange = 0;

// Declared ahead because Range hands out Hyperlinks before that type is defined.
struct Hyperlinks;

struct Font : Office::OfficeObject {
  virtual void SetUnderline(long value) = 0;
};

struct Style : Office::OfficeObject {
  virtual Ref<Font> GetFont() = 0;
};

struct Styles : Office::OfficeObject {
  virtual Ref<Style> Item(long index) = 0;
};

// A stretch of document text, placed by its Start and End positions.
struct Range : Office::OfficeObject {
  // The page of the range's end for wdActiveEndPageNumber.
  virtual long Information(long type) = 0;
  virtual long Start() = 0;
  virtual long End() = 0;
  virtual std::u16string Text() = 0;
  virtual void InsertBefore(const std::u16string &text) = 0;
  virtual Ref<Hyperlinks> GetHyperlinks() = 0;
};

struct Hyperlink : Office::OfficeObject {
  virtual bool ExtraInfoRequired() = 0;
  virtual long Type() = 0;
  virtual Ref<Range> GetRange() = 0;
  virtual std::u16string Address() = 0;
  virtual std::u16string SubAddress() = 0;
};

struct Hyperlinks : Office::OfficeObject {
  virtual long Count() = 0;
  virtual Ref<Hyperlink> Item(long index) = 0;
};

struct TextFrame : Office::OfficeObject {
  virtual Ref<Range> TextRange() = 0;
};

struct Shape : Office::OfficeObject {
  virtual Ref<TextFrame> GetTextFrame() = 0;
};

struct Shapes : Office::OfficeObject {
  virtual long Count() = 0;
  virtual Ref<Shape> Item(long index) = 0;
};

struct Paragraph : Office::OfficeObject {
  // The paragraph count places further on, as a paragraph of its own.
  virtual Ref<Paragraph> Next(long count) = 0;
  // The paragraph style's name.
  virtual std::u16string GetStyle() = 0;
  virtual Ref<Range> GetRange() = 0;
};

struct Paragraphs : Office::OfficeObject {
  virtual long Count() = 0;
  virtual Ref<Paragraph> Item(long index) = 0;
};

struct Bookmark : Office::OfficeObject {
  virtual std::u16string Name() = 0;
  virtual Ref<Range> GetRange() = 0;
};

struct Bookmarks : Office::OfficeObject {
  // Decides whether Count and Item also take in hidden bookmarks.
  virtual void SetShowHidden(bool value) = 0;
  virtual long Count() = 0;
  virtual Ref<Bookmark> Item(long index) = 0;
};

struct Document : Office::OfficeObject {
  virtual Ref<Styles> GetStyles() = 0;
  virtual Ref<Hyperlinks> GetHyperlinks() = 0;
  virtual Ref<Shapes> GetShapes() = 0;
  // Returns when the pages have been printed to the active printer.
  virtual void PrintOut(bool background) = 0;
  virtual std::u16string Name() = 0;
  virtual Ref<Paragraphs> GetParagraphs() = 0;
  virtual Ref<Bookmarks> GetBookmarks() = 0;
  // Takes a save choice such as wdDoNotSaveChanges.
  virtual void Close(long saveChanges) = 0;
};

struct Documents : Office::OfficeObject {
  // The flags are Word's: confirm conversions, open read-only and add to the recent files list.
  virtual Ref<Document> Open(const std::string &fileName, bool confirmConversions, bool readOnly,
                             bool addToRecentFiles) = 0;
};

struct Application : Office::OfficeObject {
  // Shows or hides Word's window.
  virtual void SetVisible(bool value) = 0;
  virtual std::string GetActivePrinter() = 0;
  virtual void SetActivePrinter(const std::string &printer) = 0;
  virtual Ref<Documents> GetDocuments() = 0;
  virtual void Quit() = 0;
};

} // namespace Word
