# The LibreOffice side of the Office applications: started by the platform
# layer with the application's ProgID, it starts a LibreOffice instance of
# its own (headless unless a display is asked for), connects over UNO and
# answers one request a line on stdin with one reply a line on stdout.
#   request: object-id TAB member TAB argument...   (fields escaped: \\ \t \n)
#   reply:   "v" TAB value | "o" TAB object-id | "e" TAB message
#            | "d" TAB message (the instance has ended; so does the helper)
import functools
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib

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
        areas = page_areas(pdf)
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
                clip_page(name, areas[i] if i < len(areas) else None)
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
            self.stop()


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


def emf_records(data):
    """The records of an enhanced metafile in order: (offset, kind, size),
    up to the first that does not fit."""
    at = 0
    while at + 8 <= len(data):
        kind = int.from_bytes(data[at:at + 4], "little")
        size = int.from_bytes(data[at + 4:at + 8], "little")
        if size < 8 or at + size > len(data):
            return
        yield at, kind, size
        at += size


def rewrite_fonts(path):
    """Gives every font of an enhanced metafile its face name, and the pitch
    and family of that face where the record names no family."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    for at, kind, size in emf_records(data):
        if kind == 82 and size >= 104:  # EMR_EXTCREATEFONTINDIRECTW
            field = data[at + 40:at + 104]
            face = face_of(field.decode("utf-16-le", "replace").split("\0", 1)[0])[:31]
            mapped = face.encode("utf-16-le")
            data[at + 40:at + 104] = mapped + bytes(64 - len(mapped))
            if data[at + 39] & 0xF0 == 0:  # lfPitchAndFamily without a family
                data[at + 39] = pitch_and_family(face)
    with open(path, "wb") as f:
        f.write(data)


# The PDF of a document clips what each page shows (a workbook's print
# area, a header, a footer), but the PDF import keeps no clip path: a chart
# runs on past its page's print area. The box that a page's drawing can show
# in at all, read from the PDF's page contents, is given back to the page's
# metafile as its clip. Extents are taken generously and a clip that is not
# a rectangle counts as its bounds, so the box never hides what the PDF
# shows; a page whose contents are not followed keeps the page's clip.
PDF_POINT = 2540.0 / 72  # metafile units (.01 mm) a PDF point


def pdf_objects(data):
    objects = {}
    for match in re.finditer(rb"(\d+)\s+0\s+obj\b", data):
        end = data.find(b"endobj", match.end())
        if end > 0:
            objects[int(match.group(1))] = data[match.end():end]
    return objects


def pdf_stream(body):
    start = re.search(rb"stream\r?\n", body)
    if not start:
        return b""
    raw = body[start.end():body.rfind(b"endstream")]
    return zlib.decompress(raw) if b"/FlateDecode" in body[:start.start()] else raw


def pdf_refs(text):
    return [int(n) for n in re.findall(rb"(\d+)\s+0\s+R", text)]


def pdf_pages(objects, number, box=None, seen=None):
    """The pages under a page tree node: (contents, media box) in order."""
    seen = seen if seen is not None else set()
    if number in seen or number not in objects:
        return []
    seen.add(number)
    body = objects[number]
    found = re.search(rb"/MediaBox\s*\[([^\]]*)\]", body)
    if found:
        box = [float(v) for v in found.group(1).split()]
    kids = re.search(rb"/Kids\s*\[([^\]]*)\]", body)
    if kids:
        return [page for kid in pdf_refs(kids.group(1))
                for page in pdf_pages(objects, kid, box, seen)]
    contents = re.search(rb"/Contents\s*(\[[^\]]*\]|\d+\s+0\s+R)", body)
    streams = b"".join(pdf_stream(objects.get(n, b"")) + b"\n"
                       for n in pdf_refs(contents.group(1))) if contents else b""
    return [(streams, box, xobject_boxes(objects, body))]


def xobject_boxes(objects, page):
    """The corners, in their own space, of the pictures and forms a page's
    resources name: an image fills the unit square, a form its box."""
    text = page
    for ref in re.findall(rb"/(?:Resources|XObject)\s+(\d+)\s+0\s+R", page):
        text += objects.get(int(ref), b"")
        for inner in re.findall(rb"/XObject\s+(\d+)\s+0\s+R", objects.get(int(ref), b"")):
            text += objects.get(int(inner), b"")
    boxes = {}
    for name, ref in re.findall(rb"/([^\s/<>\[\]()]+)\s+(\d+)\s+0\s+R", text):
        body = objects.get(int(ref), b"")
        head = body[:body.find(b"stream")] if b"stream" in body else body
        if re.search(rb"/Subtype\s*/Image", head):
            boxes[b"/" + name] = [(0, 0), (1, 1)]
            continue
        bbox = re.search(rb"/BBox\s*\[([^\]]*)\]", head)
        if re.search(rb"/Subtype\s*/Form", head) and bbox:
            x0, y0, x1, y1 = [float(v) for v in bbox.group(1).split()]
            corners = [(x0, y0), (x1, y1), (x0, y1), (x1, y0)]
            matrix = re.search(rb"/Matrix\s*\[([^\]]*)\]", head)
            if matrix:
                m = [float(v) for v in matrix.group(1).split()]
                corners = [(x * m[0] + y * m[2] + m[4], x * m[1] + y * m[3] + m[5])
                           for x, y in corners]
            boxes[b"/" + name] = corners
    return boxes


PDF_TOKEN = re.compile(rb"\((?:\\.|[^\\)])*\)|<[^<>]*>|\[|\]|<<|>>|/[^\s/\[\]()<>{}%]*|"
                       rb"[^\s/\[\]()<>{}%]+|%[^\r\n]*")
PAINTING = {b"f", b"F", b"f*", b"B", b"B*", b"b", b"b*", b"S", b"s"}


def multiply(a, b):
    return [a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],
            a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3],
            a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]]


def box_of(points, matrix):
    placed = [(x * matrix[0] + y * matrix[2] + matrix[4], x * matrix[1] + y * matrix[3] + matrix[5])
              for x, y in points]
    xs, ys = [p[0] for p in placed], [p[1] for p in placed]
    return (min(xs), min(ys), max(xs), max(ys))


def union(a, b):
    if a is None:
        return b
    return (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))


def intersection(a, b):
    return (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))


def text_width(operands, size, spacing, scale):
    """An upper bound of the advance of a text-showing operator's strings:
    an em and the character and word spacing a byte (two hex digits), and
    the kerning moves."""
    em, count = 0.0, 0
    for word in operands:
        if word.startswith(b"<"):
            count += (len(word) - 2 + 1) // 2
        elif word.startswith(b"("):
            count += len(word) - 2
        else:
            try:
                em += abs(float(word)) / 1000
            except ValueError:
                pass
    return ((em + count) * abs(size) + count * spacing) * max(1.0, scale)


class Unfollowed(Exception):
    pass


def drawn_area(content, xobjects):
    """The bounding box (page space) of what a page's content can show: each
    drawing's extent (a text's by an upper bound of its width), cut to the
    rectangle clips in force. Raises Unfollowed where that is not known."""
    ctm, clip, stack = [1, 0, 0, 1, 0, 0], None, []
    operands, path, pending, area = [], None, None, None
    tm = tlm = [1, 0, 0, 1, 0, 0]
    size, spacing, scale = 0.0, {b"Tc": 0.0, b"Tw": 0.0}, 1.0

    def draw(extent):
        nonlocal area
        if extent is None:
            raise Unfollowed()
        area = union(area, intersection(extent, clip) if clip else extent)

    tokens = PDF_TOKEN.finditer(content)
    for token in tokens:
        word = token.group(0)
        if word == b"BI":  # an inline image: its data runs to EI
            for token in tokens:
                if token.group(0) == b"EI":
                    break
            draw(box_of([(0, 0), (1, 1)], ctm))
            operands = []
            continue
        if word[:1] in b"([<]/%" or word[:1].isdigit() or word[:1] in b"-+.":
            if not word.startswith(b"%"):
                operands.append(word)
            continue
        numbers = []
        for operand in operands:
            try:
                numbers.append(float(operand))
            except ValueError:
                pass
        if word == b"q":
            stack.append((ctm, clip))
        elif word == b"Q" and stack:
            ctm, clip = stack.pop()
        elif word == b"cm" and len(numbers) >= 6:
            ctm = multiply(numbers[-6:], ctm)
        elif word == b"re" and len(numbers) >= 4:
            x, y, w, h = numbers[-4:]
            path = union(path, box_of([(x, y), (x + w, y + h), (x, y + h), (x + w, y)], ctm))
        elif word in (b"m", b"l", b"c", b"v", b"y") and len(numbers) >= 2:
            points = list(zip(numbers[0::2], numbers[1::2]))
            path = union(path, box_of(points, ctm))
        elif word in (b"W", b"W*"):
            pending = path
        elif word == b"n" or word in PAINTING:
            if word in PAINTING:
                draw(path)
            if pending is not None:
                clip = intersection(clip, pending) if clip else pending
                pending = None
            path = None
        elif word == b"BT":
            tm = tlm = [1, 0, 0, 1, 0, 0]
        elif word == b"Tf" and numbers:
            size = numbers[-1]
        elif word in spacing and numbers:
            spacing[word] = abs(numbers[-1])
        elif word == b"Tz" and numbers:
            scale = numbers[-1] / 100
        elif word in (b"Td", b"TD") and len(numbers) >= 2:
            tm = tlm = multiply([1, 0, 0, 1, numbers[-2], numbers[-1]], tlm)
        elif word == b"Tm" and len(numbers) >= 6:
            tm = tlm = numbers[-6:]
        elif word in (b"Tj", b"TJ"):
            width = text_width(operands, size, sum(spacing.values()), scale)
            draw(box_of([(0, -0.5 * abs(size)), (width, 1.5 * abs(size))], multiply(tm, ctm)))
            tm = multiply([1, 0, 0, 1, width, 0], tm)
        elif word == b"Do" and operands and operands[-1] in xobjects:
            draw(box_of(xobjects[operands[-1]], ctm))
        elif word in (b"'", b'"', b"T*", b"Do", b"sh", b"d0", b"d1"):
            # lines by the leading, forms and shadings: extents not followed
            raise Unfollowed()
        operands = []
    return area


def page_areas(pdf):
    """Each page's drawn area in metafile units, None where not known."""
    try:
        with open(pdf, "rb") as f:
            data = f.read()
        objects = pdf_objects(data)
        root = next(n for n, body in objects.items() if re.search(rb"/Type\s*/Pages\b", body)
                    and not re.search(rb"/Parent\b", body))
        areas = []
        for content, box, xobjects in pdf_pages(objects, root):
            try:
                area = drawn_area(content, xobjects) if box else None
            except Unfollowed:
                area = None
            if area is None or area[0] >= area[2] or area[1] >= area[3]:
                areas.append(None)
                continue
            area = (area[0] - 2, area[1] - 2, area[2] + 2, area[3] + 2)  # strokes' width
            areas.append((round((area[0] - box[0]) * PDF_POINT),
                          round((box[3] - area[3]) * PDF_POINT),
                          round((area[2] - box[0]) * PDF_POINT),
                          round((box[3] - area[1]) * PDF_POINT)))
        return areas
    except Exception:  # a PDF this reading does not follow: no clips
        return []


def clip_page(path, area):
    """Narrows the metafile's page clip (its first clip rectangle, in the
    page's units) to the area."""
    if area is None:
        return
    with open(path, "rb") as f:
        data = bytearray(f.read())
    for at, kind, size in emf_records(data):
        if kind in (14, 84, 81, 42, 43, 86, 88):
            return  # the end, or drawing before any clip
        if kind == 30:  # EMR_INTERSECTCLIPRECT
            at += size
            break
    else:
        return
    record = (30).to_bytes(4, "little") + (24).to_bytes(4, "little") + b"".join(
        int(v).to_bytes(4, "little", signed=True) for v in area)
    data[at:at] = record
    for offset, grow in ((48, len(record)), (52, 1)):  # nBytes, nRecords
        value = int.from_bytes(data[offset:offset + 4], "little") + grow
        data[offset:offset + 4] = value.to_bytes(4, "little")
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
        cursor = self.doc.CurrentController.ViewCursor
        cursor.gotoRange(self.rng.End, False)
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
