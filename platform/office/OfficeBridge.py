# The LibreOffice side of the Office applications: started by the platform
# layer with the application's ProgID, it starts a LibreOffice instance of
# its own (headless unless a display is asked for), connects over UNO and
# answers one request a line on stdin with one reply a line on stdout.
#   request: object-id TAB member TAB argument...   (fields escaped: \\ \t \n)
#   reply:   "v" TAB value | "o" TAB object-id | "e" TAB message
#            | "d" TAB message (the instance has ended; so does the helper)
import os
import subprocess
import sys
import tempfile
import time
import urllib.parse

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def url_of(path):
    return uno.systemPathToFileUrl(os.path.abspath(path))


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            i += 1
            c = {"t": "\t", "n": "\n"}.get(text[i], text[i])
        out.append(c)
        i += 1
    return "".join(out)


# How long a new instance may take to answer: $QL_OFFICE_START_SECONDS, or
# five minutes (a cold profile on a busy machine takes minutes).
DEFAULT_START_SECONDS = 300


def start_limit():
    try:
        seconds = int(os.environ.get("QL_OFFICE_START_SECONDS", ""))
    except ValueError:
        return DEFAULT_START_SECONDS
    return seconds if seconds > 0 else DEFAULT_START_SECONDS


class Office:
    def __init__(self, program, profile, visible):
        self.pipe = "quenlith%d" % os.getpid()
        args = [program, "-env:UserInstallation=" + url_of(profile), "--norestore",
                "--nologo", "--nodefault", "--nolockcheck",
                "--accept=pipe,name=%s;urp;" % self.pipe]
        if not visible:
            args += ["--headless", "--invisible"]
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        try:
            self.ctx = self.connect(start_limit())
        except Exception:
            self.stop()
            raise
        self.smgr = self.ctx.ServiceManager
        self.desktop = self.smgr.createInstanceWithContext("com.sun.star.frame.Desktop",
                                                           self.ctx)
        self.scratch = tempfile.mkdtemp(prefix="pages", dir=profile)

    def connect(self, limit):
        """The instance's component context, once it answers on its pipe."""
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + limit
        while True:
            try:
                return resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
            except Exception:
                status = self.process.poll()
                if status is not None:
                    raise RuntimeError("LibreOffice ended with status %d before it answered"
                                       % status)
                if time.time() > deadline:
                    raise RuntimeError("LibreOffice did not answer within %d seconds" % limit)
                time.sleep(0.1)

    def alive(self):
        """Whether the instance still runs and answers."""
        if self.process.poll() is not None:
            return False
        try:
            self.desktop.getFrames().getCount()
            return True
        except Exception:
            return False

    # Ends the program started, when it has not ended; what it started in
    # turn ends with the helper's process group.
    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def load(self, path, read_only=True, filter_name=None):
        if not os.path.exists(path):
            raise RuntimeError("The file %s does not exist" % path)
        args = [prop("Hidden", True), prop("ReadOnly", read_only)]
        if filter_name:
            args.append(prop("FilterName", filter_name))
        doc = self.desktop.loadComponentFromURL(url_of(path), "_blank", 0, tuple(args))
        if doc is None:
            raise RuntimeError("LibreOffice cannot open %s" % path)
        return doc

    # The laid-out pages of a document (first to last, or all) as LibreOffice
    # prints them: its PDF export, in a folder of its own that the caller
    # removes. Returns the PDF's path.
    def export_pdf(self, doc, pdf_filter, first=0, last=0):
        folder = tempfile.mkdtemp(dir=self.scratch)
        pdf = os.path.join(folder, "document.pdf")
        args = [prop("FilterName", pdf_filter)]
        if first > 0:
            data = [prop("PageRange", "%d-%d" % (first, last))]
            args.append(prop("FilterData", uno.Any("[]com.sun.star.beans.PropertyValue",
                                                   tuple(data))))
        uno.invoke(doc, "storeToURL", (url_of(pdf), tuple(args)))
        return pdf

    # The number of pages of a document's PDF export where the layout tells
    # it (text documents), else 0: such a document is exported at once.
    def page_count(self, doc):
        if not doc.supportsService("com.sun.star.text.TextDocument"):
            return 0
        controller = doc.CurrentController
        return controller.PageCount if controller is not None else 0

    def quit(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        try:
            self.process.wait(30)
        except Exception:
            self.stop()


def document_name(doc):
    return os.path.basename(urllib.parse.unquote(doc.URL)) if doc.URL else doc.Title


def each_paragraph(text):
    """The paragraphs of a text in order, those of its tables' cells included."""
    enum = text.createEnumeration()
    while enum.hasMoreElements():
        part = enum.nextElement()
        if part.supportsService("com.sun.star.text.TextTable"):
            for name in part.CellNames:
                yield from each_paragraph(part.getCellByName(name))
        elif part.supportsService("com.sun.star.text.Paragraph"):
            yield part


def off_shade(color):
    """A colour that looks like the given one (-1: automatic) and is not it."""
    return 0x010101 if color < 0 else color ^ 0x010101


def hyperlinks_of(text):
    """The ranges that carry a hyperlink: runs of portions with one address."""
    links = []
    for paragraph in each_paragraph(text):
        enum = paragraph.createEnumeration()
        current = None
        while enum.hasMoreElements():
            portion = enum.nextElement()
            address = portion.HyperLinkURL if portion.TextPortionType == "Text" else ""
            if address and current and current[0] == address:
                current[1].gotoRange(portion.End, True)
                continue
            if current:
                links.append(current)
                current = None
            if address:
                cursor = portion.Text.createTextCursorByRange(portion.Start)
                cursor.gotoRange(portion.End, True)
                current = [address, cursor]
        if current:
            links.append(current)
    return links


class Bridge:
    def __init__(self, office, prog_id):
        self.office = office
        self.objects = {}
        self.next_id = 1
        self.objects[0] = {"Word.Application": WordApp, "Excel.Application": ExcelApp,
                           "PowerPoint.Application": PowerPointApp,
                           "Document": DocumentApp}[prog_id](office)

    def reply(self, value):
        if isinstance(value, Model):
            self.objects[self.next_id] = value
            self.next_id += 1
            return "o\t%d" % (self.next_id - 1)
        if value is None:
            return "v\t"
        if isinstance(value, bool):
            return "v\t%d" % (1 if value else 0)
        return "v\t" + escape(str(value))

    def serve(self):
        for line in sys.stdin:
            fields = [unescape(f) for f in line.rstrip("\n").split("\t")]
            try:
                target = self.objects[int(fields[0])]
                if fields[1] == "Release":
                    self.objects.pop(int(fields[0]), None)
                    answer = "v\t"
                else:
                    answer = self.reply(getattr(target, fields[1])(*fields[2:]))
            except Exception as error:  # every failure goes back as the member's error
                kind = "e" if self.office.alive() else "d"
                answer = kind + "\t" + escape(str(error) or type(error).__name__)
            sys.stdout.write(answer + "\n")
            sys.stdout.flush()
            if answer.startswith("d") or (fields[1] == "Quit" and answer.startswith("v")):
                return


class Model:
    pass


class Range(Model):
    def __init__(self, office, doc, rng):
        self.office, self.doc, self.rng = office, doc, rng

    def Information(self, kind):
        if int(kind) != 3:
            return 0
        # The page of the range's last character: the place after it is
        # also the next page's first place when the range ends at a page
        # break (LibreOffice cuts a link there), and that page is not the
        # one the range is printed on.
        cursor = self.doc.CurrentController.ViewCursor
        cursor.gotoRange(self.rng.End, False)
        if self.rng.String:
            cursor.goLeft(1, False)
        return cursor.Page

    def Start(self):
        return 0

    def End(self):
        return len(self.rng.String.encode("utf-16-le")) // 2

    def Text(self):
        return self.rng.String

    # The marker before a link stays outside it (text inserted at a link's
    # start takes the link's attributes, or those of a link just before),
    # and in a colour a shade off the link's, as are the link's tabs, so
    # that the marker, the link's text and a tab's leader are printed as
    # text runs of their own, as the page conversion takes them.
    def InsertBefore(self, text):
        cursor = self.rng.Text.createTextCursorByRange(self.rng.Start)
        shade = off_shade(cursor.CharColor)
        tabs = [i for i, c in enumerate(self.rng.String) if c == "\t"]
        self.rng.Text.insertString(cursor, text, False)
        cursor.goLeft(len(text), True)
        for name in ("HyperLinkURL", "HyperLinkName", "HyperLinkTarget"):
            cursor.setPropertyValue(name, "")
        cursor.CharColor = shade
        for at in tabs:
            tab = self.rng.Text.createTextCursorByRange(cursor.End)
            if tab.goRight(at, False) and tab.goRight(1, True):
                tab.CharColor = shade

    def Hyperlinks(self):
        return Hyperlinks(self.office, self.doc, hyperlinks_of(self.rng.Text))


class Hyperlink(Model):
    def __init__(self, office, doc, link):
        self.office, self.doc = office, doc
        self.address, self.cursor = link

    def ExtraInfoRequired(self):
        return False

    def Type(self):
        return 0

    def Range(self):
        return Range(self.office, self.doc, self.cursor)

    def Address(self):
        return self.address.split("#", 1)[0]

    def SubAddress(self):
        return self.address.split("#", 1)[1] if "#" in self.address else ""


class Hyperlinks(Model):
    def __init__(self, office, doc, links):
        self.office, self.doc, self.links = office, doc, links

    def Count(self):
        return len(self.links)

    def Item(self, index):
        return Hyperlink(self.office, self.doc, self.links[int(index) - 1])


class Style(Model):
    def __init__(self, style):
        self.style = style

    def Font(self):
        return self

    def SetUnderline(self, value):
        self.style.CharUnderline = int(value)


class Styles(Model):
    NAMES = {-86: "Internet link", -87: "Visited Internet Link"}

    def __init__(self, doc):
        self.doc = doc

    def Item(self, index):
        family = self.doc.StyleFamilies.getByName("CharacterStyles")
        return Style(family.getByName(self.NAMES[int(index)]))


class Shape(Model):
    def __init__(self, office, doc, shape):
        self.office, self.doc, self.shape = office, doc, shape

    def TextFrame(self):
        return self

    def TextRange(self):
        text = self.shape.Text if hasattr(self.shape, "Text") else self.shape
        return Range(self.office, self.doc, text)


class Shapes(Model):
    def __init__(self, office, doc):
        self.office, self.doc = office, doc

    def Count(self):
        return self.doc.DrawPage.Count

    def Item(self, index):
        return Shape(self.office, self.doc, self.doc.DrawPage.getByIndex(int(index) - 1))


class Paragraph(Model):
    def __init__(self, office, doc, paragraphs, index):
        self.office, self.doc, self.paragraphs, self.index = office, doc, paragraphs, index

    def Next(self, count):
        index = self.index + int(count)
        if index >= len(self.paragraphs):
            raise RuntimeError("There is no next paragraph")
        return Paragraph(self.office, self.doc, self.paragraphs, index)

    def Style(self):
        return self.paragraphs[self.index].ParaStyleName

    def Range(self):
        return Range(self.office, self.doc, self.paragraphs[self.index])


class Paragraphs(Model):
    def __init__(self, office, doc):
        self.office, self.doc = office, doc
        self.paragraphs = list(each_paragraph(doc.Text))

    def Count(self):
        return len(self.paragraphs)

    def Item(self, index):
        return Paragraph(self.office, self.doc, self.paragraphs, int(index) - 1)


class Bookmark(Model):
    def __init__(self, office, doc, mark):
        self.office, self.doc, self.mark = office, doc, mark

    def Name(self):
        return self.mark.Name

    def Range(self):
        return Range(self.office, self.doc, self.mark.Anchor)


def marks_of(doc):
    """The places a link of the document can name: its bookmarks, then the
    heading anchors of its contents (marks of the text that the bookmark
    list leaves out), then its reference marks."""
    marks = [doc.Bookmarks.getByIndex(i) for i in range(doc.Bookmarks.Count)]
    names = {mark.Name for mark in marks}
    for paragraph in each_paragraph(doc.Text):
        enum = paragraph.createEnumeration()
        while enum.hasMoreElements():
            portion = enum.nextElement()
            if portion.TextPortionType == "Bookmark" and portion.IsStart:
                mark = portion.Bookmark
                if mark.Name not in names:
                    names.add(mark.Name)
                    marks.append(mark)
    references = doc.ReferenceMarks
    for name in references.ElementNames:
        if name not in names:
            names.add(name)
            marks.append(references.getByName(name))
    return marks


class Bookmarks(Model):
    def __init__(self, office, doc):
        self.office, self.doc = office, doc
        self.marks = marks_of(doc)

    def SetShowHidden(self, value):
        pass

    def Count(self):
        return len(self.marks)

    def Item(self, index):
        return Bookmark(self.office, self.doc, self.marks[int(index) - 1])


class Document(Model):
    PDF = "writer_pdf_Export"

    def __init__(self, office, doc):
        self.office, self.doc = office, doc

    def Styles(self):
        return Styles(self.doc)

    def Hyperlinks(self):
        return Hyperlinks(self.office, self.doc, hyperlinks_of(self.doc.Text))

    def Shapes(self):
        return Shapes(self.office, self.doc)

    def ExportPdf(self, first="0", last="0"):
        return self.office.export_pdf(self.doc, self.PDF, int(first), int(last))

    def PageCount(self):
        return self.office.page_count(self.doc)

    def Name(self):
        return document_name(self.doc)

    def Paragraphs(self):
        return Paragraphs(self.office, self.doc)

    def Bookmarks(self):
        return Bookmarks(self.office, self.doc)

    def SlideCount(self):
        return self.doc.DrawPages.Count

    def ExportSlide(self, index, name, filter_name):
        exporter = self.office.smgr.createInstanceWithContext(
            "com.sun.star.drawing.GraphicExportFilter", self.office.ctx)
        exporter.setSourceDocument(self.doc.DrawPages.getByIndex(int(index) - 1))
        media = {"WMF": "image/x-wmf", "EMF": "image/x-emf"}[filter_name.upper()]
        exporter.filter((prop("URL", url_of(name)), prop("MediaType", media)))

    def Close(self, *ignored):
        self.doc.close(True)


class Workbook(Document):
    PDF = "calc_pdf_Export"


class Presentation(Document):
    PDF = "impress_pdf_Export"


# LibreOffice opens what no other filter takes as plain text: a damaged
# document then reads as a page of bytes. Only files that are text may open
# so; the applications' other files are failed documents then.
TEXT_FILTERS = {"Text", "Text (encoded)", "Text - txt - csv (StarCalc)"}
TEXT_EXTENSIONS = {".txt", ".asc", ".ans", ".csv", ".text"}
DOCUMENT_EXTENSIONS = {".doc", ".dot", ".rtf", ".wri", ".mcw", ".docx", ".odt", ".xls", ".xlw",
                       ".xlc", ".xlt", ".xlk", ".xlsx", ".ods", ".ppt", ".pps", ".pot", ".pptx",
                       ".odp", ".odg", ".pdf"}


def filter_of(doc):
    for arg in doc.getArgs():
        if arg.Name == "FilterName":
            return arg.Value
    return ""


def check_kind(doc, path, service, any_kind):
    """Raises when a document did not open as the kind its name says."""
    name = os.path.basename(path)
    if service and not doc.supportsService(service):
        raise RuntimeError("%s is not a document of this application" % name)
    extension = os.path.splitext(path)[1].lower()
    if filter_of(doc) in TEXT_FILTERS and extension not in TEXT_EXTENSIONS and (
            not any_kind or extension in DOCUMENT_EXTENSIONS):
        raise RuntimeError("%s is damaged: LibreOffice reads it only as plain text" % name)


class Application(Model):
    DOCUMENT = Document
    SERVICE = "com.sun.star.text.TextDocument"

    def __init__(self, office):
        self.office = office

    def SetVisible(self, value):
        pass

    def Open(self, path):
        doc = self.office.load(path)
        try:
            check_kind(doc, path, self.SERVICE, self.SERVICE is None)
            return self.DOCUMENT(self.office, doc)
        except Exception:
            doc.close(True)
            raise

    def Quit(self):
        self.office.quit()


class AnyDocument(Document):
    FILTERS = (("com.sun.star.text.WebDocument", "writer_web_pdf_Export"),
               ("com.sun.star.text.TextDocument", "writer_pdf_Export"),
               ("com.sun.star.sheet.SpreadsheetDocument", "calc_pdf_Export"),
               ("com.sun.star.presentation.PresentationDocument", "impress_pdf_Export"),
               ("com.sun.star.drawing.DrawingDocument", "draw_pdf_Export"))

    def __init__(self, office, doc):
        super().__init__(office, doc)
        for service, pdf in self.FILTERS:
            if doc.supportsService(service):
                self.PDF = pdf
                return
        raise RuntimeError("LibreOffice cannot print this kind of document")


class DocumentApp(Application):
    """Any document LibreOffice opens, printed as it lays it out."""
    DOCUMENT = AnyDocument
    SERVICE = None


class WordApp(Application):
    pass


class ExcelApp(Application):
    DOCUMENT = Workbook
    SERVICE = "com.sun.star.sheet.SpreadsheetDocument"


class PowerPointApp(Application):
    DOCUMENT = Presentation
    SERVICE = "com.sun.star.presentation.PresentationDocument"


def main():
    prog_id, program, profile, visible = sys.argv[1:5]
    os.makedirs(profile, exist_ok=True)
    try:
        office = Office(program, profile, visible == "1")
    except Exception as error:
        sys.stdout.write("e\t" + escape(str(error)) + "\n")
        sys.stdout.flush()
        return 1
    sys.stdout.write("v\tready\n")
    sys.stdout.flush()
    try:
        Bridge(office, prog_id).serve()
    finally:
        office.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
