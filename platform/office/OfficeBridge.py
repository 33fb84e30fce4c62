# The LibreOffice side of the Office applications: started by the platform
# layer with the application's ProgID, it starts a LibreOffice instance of
# its own (headless unless a display is asked for), connects over UNO and
# answers one request a line on stdin with one reply a line on stdout.
#   request: object-id TAB member TAB argument...   (fields escaped: \\ \t \n)
#   reply:   "v" TAB value | "o" TAB object-id | "e" TAB message
import functools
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
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + 120
        while True:
            try:
                self.ctx = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                break
            except Exception:
                if self.process.poll() is not None or time.time() > deadline:
                    raise RuntimeError("LibreOffice did not start")
                time.sleep(0.1)
        self.smgr = self.ctx.ServiceManager
        self.desktop = self.smgr.createInstanceWithContext("com.sun.star.frame.Desktop",
                                                           self.ctx)
        self.scratch = tempfile.mkdtemp(prefix="pages", dir=profile)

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

    # The laid-out pages of a document as enhanced metafiles, one a page:
    # exported to PDF, the PDF opened in Draw, each page exported without
    # borders. Returns the files in page order.
    def export_pages(self, doc, pdf_filter, first=0, last=0):
        folder = tempfile.mkdtemp(dir=self.scratch)
        pdf = os.path.join(folder, "document.pdf")
        args = [prop("FilterName", pdf_filter)]
        if first > 0:
            data = [prop("PageRange", "%d-%d" % (first, last))]
            args.append(prop("FilterData", uno.Any("[]com.sun.star.beans.PropertyValue",
                                                   tuple(data))))
        uno.invoke(doc, "storeToURL", (url_of(pdf), tuple(args)))
        draw = self.load(pdf, True, "draw_pdf_import")
        pages = []
        try:
            exporter = self.smgr.createInstanceWithContext(
                "com.sun.star.drawing.GraphicExportFilter", self.ctx)
            for i in range(draw.DrawPages.Count):
                page = draw.DrawPages.getByIndex(i)
                for border in ("BorderLeft", "BorderRight", "BorderTop", "BorderBottom"):
                    page.setPropertyValue(border, 0)
                name = os.path.join(folder, "%d.emf" % (i + 1))
                exporter.setSourceDocument(page)
                exporter.filter((prop("URL", url_of(name)), prop("MediaType", "image/x-emf")))
                rewrite_fonts(name)
                pages.append(name)
        finally:
            draw.close(True)
        return pages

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
            self.process.kill()


# Face names of the fonts LibreOffice stands in with, back to the faces
# documents ask for; the PDF import names fonts by their PostScript names.
FACES = {"LiberationSerif": "Times New Roman", "LiberationSans": "Arial",
         "LiberationMono": "Courier New", "LiberationSansNarrow": "Arial Narrow"}

# The pitch and family byte of a font record: pitch in the low bits,
# family in the high ones.
FIXED_PITCH, VARIABLE_PITCH = 1, 2
FF_ROMAN, FF_SWISS, FF_MODERN, FF_SCRIPT, FF_DECORATIVE = 0x10, 0x20, 0x30, 0x40, 0x50

# Families of faces whose names do not tell it.
FAMILIES = {
    "arial": FF_SWISS, "arial narrow": FF_SWISS, "helvetica": FF_SWISS, "verdana": FF_SWISS,
    "tahoma": FF_SWISS, "calibri": FF_SWISS, "carlito": FF_SWISS, "segoe ui": FF_SWISS,
    "trebuchet ms": FF_SWISS, "cantarell": FF_SWISS, "ubuntu": FF_SWISS,
    "times new roman": FF_ROMAN, "times": FF_ROMAN, "georgia": FF_ROMAN, "cambria": FF_ROMAN,
    "caladea": FF_ROMAN, "garamond": FF_ROMAN, "book antiqua": FF_ROMAN,
    "palatino linotype": FF_ROMAN, "c059": FF_ROMAN, "p052": FF_ROMAN,
    "courier new": FF_MODERN, "courier": FF_MODERN, "consolas": FF_MODERN,
    "lucida console": FF_MODERN, "comic sans ms": FF_SCRIPT, "z003": FF_SCRIPT,
    "symbol": FF_DECORATIVE, "opensymbol": FF_DECORATIVE, "wingdings": FF_DECORATIVE,
}
MODERN_WORDS = {"mono", "monospace", "code", "courier", "typewriter", "console"}


def fontconfig(*args):
    """The output of a fontconfig tool, empty when it cannot be run."""
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        return ""


@functools.lru_cache(maxsize=None)
def family_of(postscript):
    """The family name fontconfig gives an installed font's PostScript name."""
    lines = fontconfig("fc-list", ":postscriptname=" + postscript, "family").splitlines()
    return lines[0].split(",", 1)[0].strip() if lines else ""


def face_of(postscript):
    name = postscript.split("+", 1)[-1]
    base = name.split("-", 1)[0]
    if base in FACES:
        return FACES[base]
    known = family_of(name) or family_of(base)
    if known:
        return known
    spaced = ""
    for i, c in enumerate(base):
        if i and c.isupper() and base[i - 1].islower():
            spaced += " "
        spaced += c
    return spaced or name


def family_by_name(face):
    lower = face.lower()
    if lower in FAMILIES:
        return FAMILIES[lower]
    words = set(lower.replace("-", " ").split())
    if words & MODERN_WORDS:
        return FF_MODERN
    if words & {"sans", "gothic"}:
        return FF_SWISS
    if words & {"serif", "roman"}:
        return FF_ROMAN
    return 0


@functools.lru_cache(maxsize=None)
def pitch_and_family(face):
    """The pitch and family of a face; one its name does not tell takes
    those of the font fontconfig gives for it, which is what was printed."""
    matched, _, spacing = fontconfig("fc-match", "-f", "%{family[0]}\t%{spacing}",
                                     face).partition("\t")
    family = family_by_name(face) or family_by_name(matched)
    if family == FF_MODERN or spacing.strip() in ("100", "110"):
        return FF_MODERN | FIXED_PITCH
    return family | VARIABLE_PITCH


def rewrite_fonts(path):
    """Gives every font of an enhanced metafile its face name, and the pitch
    and family of that face where the record names no family."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = 0
    while at + 8 <= len(data):
        kind = int.from_bytes(data[at:at + 4], "little")
        size = int.from_bytes(data[at + 4:at + 8], "little")
        if size < 8 or at + size > len(data):
            break
        if kind == 82 and size >= 104:  # EMR_EXTCREATEFONTINDIRECTW
            field = data[at + 40:at + 104]
            face = face_of(field.decode("utf-16-le", "replace").split("\0", 1)[0])[:31]
            mapped = face.encode("utf-16-le")
            data[at + 40:at + 104] = mapped + bytes(64 - len(mapped))
            if data[at + 39] & 0xF0 == 0:  # lfPitchAndFamily without a family
                data[at + 39] = pitch_and_family(face)
        at += size
    with open(path, "wb") as f:
        f.write(data)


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
                answer = "e\t" + escape(str(error) or type(error).__name__)
            sys.stdout.write(answer + "\n")
            sys.stdout.flush()
            if fields[1] == "Quit" and answer.startswith("v"):
                return


class Model:
    pass


class Range(Model):
    def __init__(self, office, doc, rng):
        self.office, self.doc, self.rng = office, doc, rng

    def Information(self, kind):
        if int(kind) != 3:
            return 0
        cursor = self.doc.CurrentController.ViewCursor
        cursor.gotoRange(self.rng.End, False)
        return cursor.Page

    def Start(self):
        return 0

    def End(self):
        return len(self.rng.String.encode("utf-16-le")) // 2

    def Text(self):
        return self.rng.String

    def InsertBefore(self, text):
        self.rng.Text.insertString(self.rng.Start, text, False)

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


class Bookmarks(Model):
    def __init__(self, office, doc):
        self.office, self.doc = office, doc

    def SetShowHidden(self, value):
        pass

    def Count(self):
        return self.doc.Bookmarks.Count

    def Item(self, index):
        return Bookmark(self.office, self.doc, self.doc.Bookmarks.getByIndex(int(index) - 1))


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

    def ExportPages(self, first="0", last="0"):
        return "\n".join(self.office.export_pages(self.doc, self.PDF, int(first), int(last)))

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


class Application(Model):
    DOCUMENT = Document

    def __init__(self, office):
        self.office = office

    def SetVisible(self, value):
        pass

    def Open(self, path):
        return self.DOCUMENT(self.office, self.office.load(path))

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


class WordApp(Application):
    pass


class ExcelApp(Application):
    DOCUMENT = Workbook


class PowerPointApp(Application):
    DOCUMENT = Presentation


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
