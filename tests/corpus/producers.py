#!/usr/bin/python3
"""Makes the generated part of the corpus: documents written by real PDF
producers (img2pdf with Pillow-made images, qpdf, mutool, Ghostscript,
reportlab) and, from those, one document per known way a real file can trip
the image replacement, in both cross-reference styles where both exist.

The table DOCUMENTS is the whole list: name, how it is made, what veltrum
must do with it ("ok": every image replaced, nothing else changed;
"refuse-update": encrypted with a user password, refused by the modes that
append an update; "open-encrypted": encrypted with an empty user password,
judged as "ok" without a password;
"refuse": refused in every mode, nothing written; "same-look": every page
renders exactly as before in every mode) and why it is there.

Everything is made at test time into a scratch folder; nothing made here is
kept in the repository. The producers run with fixed dates and identifiers
where they allow it, so two runs give the same bytes; only the AES-256
encrypted files differ, as qpdf always draws their file key at random.

As a program: producers.py FOLDER [NAME-REGEX] makes the documents and lists them.
"""

import os
import re
import shutil
import subprocess
import sys
import zlib

TITLE = "Veltrum corpus sample"
AUTHOR = "Veltrum tests"
USER_PASSWORD = "user"
ENV = dict(os.environ, SOURCE_DATE_EPOCH="946684800", TZ="UTC")


class ProducerError(Exception):
    """A producer failed or did not write what the fault needs."""


def run(cmd, ok=(0,)):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=ENV)
    if p.returncode not in ok:
        raise ProducerError("%s failed (status %d): %s" % (" ".join(cmd), p.returncode,
                                                          p.stderr.decode("latin-1").strip()[:400]))
    return p


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- images

def make_images(folder):
    """Small deterministic images of every kind img2pdf stores differently."""
    from PIL import Image
    w, h = 64, 48
    rgb = Image.new("RGB", (w, h))
    rgb.putdata([(x * 4, y * 5, (x * y) % 256) for y in range(h) for x in range(w)])
    rgb.save(os.path.join(folder, "rgb.png"))
    rgb.save(os.path.join(folder, "photo.jpg"), quality=85)
    gray = Image.new("L", (48, 32))
    gray.putdata([(x * 5 + y * 3) % 256 for y in range(32) for x in range(48)])
    gray.save(os.path.join(folder, "gray.png"))
    # 256 colours: the inline /Indexed palette (768 bytes) comes before
    # /Subtype in every writer that sorts its keys.
    palette = Image.new("P", (32, 32))
    palette.putpalette([(i * 37 + c * 91) % 256 for i in range(256) for c in range(3)])
    palette.putdata([(x + 32 * y) % 256 for y in range(32) for x in range(32)])
    palette.save(os.path.join(folder, "palette.png"))
    bilevel = Image.new("1", (40, 40))
    bilevel.putdata([255 if (x // 5 + y // 5) % 2 else 0 for y in range(40) for x in range(40)])
    bilevel.save(os.path.join(folder, "bilevel.png"))
    rgba = Image.new("RGBA", (24, 24))
    rgba.putdata([(200, x * 10, y * 10, (x + y) * 5) for y in range(24) for x in range(24)])
    rgba.save(os.path.join(folder, "alpha.png"))


IMAGES = ("rgb.png", "gray.png", "palette.png", "bilevel.png", "alpha.png", "photo.jpg")


# ---------------------------------------------------------------- producers

def img2pdf(b, out, *images):
    run(["img2pdf", "--engine", "internal", "--nodate", "--title", TITLE, "--author", AUTHOR, "-o", out]
        + [os.path.join(b.images, i) for i in images])


def qpdf(src, out, *options):
    run(["qpdf", "--deterministic-id"] + list(options) + [src, out])


def qpdf_style(src, out, style, *options):
    """A qpdf rewrite with a classic table ("table") or cross-reference and
    object streams ("stream")."""
    qpdf(src, out, "--object-streams=" + ("generate" if style == "stream" else "disable"), *options)


def reportlab(b, out, text_lines, images, compress=True):
    from reportlab.pdfgen import canvas
    # reportlab names each image after a digest of its path: relative paths
    # keep the output the same whatever the scratch folder is called.
    out = os.path.abspath(out)
    here = os.getcwd()
    os.chdir(b.images)
    try:
        reportlab_page(canvas.Canvas(out, invariant=1, pageCompression=1 if compress else 0), text_lines, images)
    finally:
        os.chdir(here)


def reportlab_page(c, text_lines, images):
    c.setTitle(TITLE)
    c.setAuthor(AUTHOR)
    y = 760
    for line in text_lines:
        c.drawString(72, y, line)
        y -= 18
    x = 72
    for name in images:
        c.drawImage(name, x, 480, 96, 72, mask="auto" if name == "alpha.png" else None)
        x += 110
    c.showPage()
    c.drawString(72, 760, "Second page: text only.")
    c.showPage()
    c.save()


POSTSCRIPT = b"""%!PS
[ /Title (""" + TITLE.encode() + b""") /Author (""" + AUTHOR.encode() + b""") /DOCINFO pdfmark
/Helvetica findfont 14 scalefont setfont
72 720 moveto (Hello from PostScript with one image) show
/s 12288 string def 0 1 12287 { s exch dup 7 mul 256 mod put } for
gsave 72 450 translate 200 200 scale
64 64 8 [64 0 0 -64 0 64] { s } false 3 colorimage
grestore
showpage
"""

# Ghostscript writes small pictures inside the page's content (inline
# images): gray, RGB and an image mask, drawn on two pages, one of them
# through a form (a PostScript form, which pdfwrite keeps as a form XObject).
INLINE_POSTSCRIPT = b"""%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 612 792
[ /Title (""" + TITLE.encode() + b""") /Author (""" + AUTHOR.encode() + b""") /DOCINFO pdfmark
/Helvetica findfont 14 scalefont setfont
/ramp {<00204060 80a0c0e0 20406080 a0c0e0ff 406080a0 c0e0ff00 6080a0c0 e0ff0020
         80a0c0e0 ff002040 a0c0e0ff 00204060 c0e0ff00 20406080 e0ff0020 406080a0>} def
/pic { gsave translate 60 60 scale 8 8 8 [8 0 0 -8 0 8] ramp image grestore } def
72 720 moveto (Small pictures written inline by Ghostscript) show
72 600 pic 200 600 pic
gsave 330 600 translate 60 60 scale 16 16 true [16 0 0 -16 0 16]
  {<f00ff00ff00ff00f0ff00ff00ff00ff0f00ff00ff00ff00f0ff00ff00ff00ff0
    f00ff00ff00ff00f0ff00ff00ff00ff0f00ff00ff00ff00f0ff00ff00ff00ff0>} imagemask grestore
gsave 72 400 translate 100 60 scale 4 2 8 [4 0 0 -2 0 2]
  {<ff000000ff000000ffffff0000ffffff00ff80808000000000>} false 3 colorimage grestore
72 380 moveto (Text after the pictures stays as it is.) show
showpage
/Helvetica findfont 14 scalefont setfont
/Badge << /FormType 1 /BBox [0 0 100 100] /Matrix [1 0 0 1 0 0]
          /PaintProc { pop gsave 100 100 scale 8 8 8 [8 0 0 -8 0 8] ramp image grestore } >> def
72 720 moveto (A picture in a form, drawn twice) show
gsave 72 500 translate Badge execform grestore
gsave 300 500 translate Badge execform grestore
showpage
"""

# A bitmap font as dvips writes one: a Type 3 font whose glyph procedures
# paint image masks, which pdfwrite keeps as inline masks in the font's
# CharProcs. The glyphs are text.
BITMAP_FONT_POSTSCRIPT = b"""%!PS
/BitFont 9 dict begin
/FontType 3 def /FontMatrix [0.1 0 0 0.1 0 0] def /FontBBox [0 0 8 8] def
/Encoding 256 array def 0 1 255 {Encoding exch /.notdef put} for
Encoding 32 /space put Encoding 65 /A put Encoding 66 /B put
/Glyphs 3 dict def
Glyphs /A <183c66667e666666> put Glyphs /B <7c66667c6666667c> put Glyphs /space <0000000000000000> put
/BuildChar { exch begin Encoding exch get 9 0 0 0 8 8 setcachedevice
  8 8 true [1 0 0 -1 0 8] 5 -1 roll Glyphs exch get imagemask end } def
currentdict end definefont pop
/BitFont findfont 24 scalefont setfont
72 700 moveto (ABBA AB BA) show
/Helvetica findfont 14 scalefont setfont 72 650 moveto (Plain text beside the bitmap font) show
showpage
"""

MUTOOL_PAGE = """%%MediaBox 0 0 400 400
%%Font F1 Helvetica
%%Image Im1 {rgb}
%%Image Im2 {palette}
BT /F1 14 Tf 20 360 Td (Hello from mutool create) Tj ET
q 120 0 0 90 20 200 cm /Im1 Do Q
q 90 0 0 90 200 200 cm /Im2 Do Q
"""


# The producers' own documents.

def p_img2pdf(kind):
    return lambda b, out: img2pdf(b, out, kind)


def p_img2pdf_all(b, out):
    img2pdf(b, out, *IMAGES)


def p_qpdf(*options):
    return lambda b, out: qpdf(b.doc("img2pdf__all.pdf"), out, *options)


def p_mutool_create(b, out):
    page = os.path.join(b.images, "page.txt")
    with open(page, "w") as f:
        f.write(MUTOOL_PAGE.format(rgb=os.path.join(b.images, "rgb.png"),
                                   palette=os.path.join(b.images, "palette.png")))
    run(["mutool", "create", "-o", out, page])


def p_mutool_clean(b, out):
    run(["mutool", "clean", "-d", b.doc("img2pdf__all.pdf"), out])


def p_ps2pdf(b, out):
    ps = os.path.join(b.images, "page.ps")
    write(ps, POSTSCRIPT)
    run(["ps2pdf", "-dOmitID", ps, out])


def p_ps2pdf_inline(b, out):
    ps = os.path.join(b.images, "inline.eps")
    write(ps, INLINE_POSTSCRIPT)
    run(["ps2pdf", "-dOmitID", "-dEPSCrop", ps, out])
    if b"[inline]" not in run(["pdfimages", "-list", out]).stdout:
        raise ProducerError("ps2pdf wrote its small pictures as image objects, not inline")


def p_ps2pdf_bitmap_font(b, out):
    ps = os.path.join(b.images, "bitmapfont.ps")
    write(ps, BITMAP_FONT_POSTSCRIPT)
    run(["ps2pdf", "-dOmitID", ps, out])


REPORT_TEXT = ["A report written by reportlab.", "It has text, metadata and images."]


def p_reportlab(b, out):
    reportlab(b, out, REPORT_TEXT, ["rgb.png", "gray.png", "photo.jpg", "alpha.png"])


def p_encrypted(style, *how, password=USER_PASSWORD):
    def make(b, out):
        qpdf_style(b.doc("reportlab__report.pdf"), out, style)
        tmp = out + ".plain"
        os.rename(out, tmp)
        # RC4 is what many documents still use: qpdf writes it only when asked.
        run(["qpdf", "--static-id", "--static-aes-iv", "--allow-weak-crypto", "--object-streams=" + (
            "generate" if style == "stream" else "disable"), "--encrypt", password, "owner"]
            + list(how) + ["--", tmp, out])
        os.remove(tmp)
    return make


def p_open_encrypted(style, *how):
    """Encrypted with an owner password only: every reader opens it without one."""
    return p_encrypted(style, *how, password="")


class ToolMissing(Exception):
    """A producer that is not installed: its documents are left out."""


def needs(tool):
    path = shutil.which(tool)
    if not path:
        raise ToolMissing(tool)
    return path


# Pages of text with pictures: the headings, paragraphs, links, lists and
# tables give a tagged document thousands of structure elements.
def html_page(chapters, images):
    parts = ["<html><head><meta charset='utf-8'><title>%s</title><meta name='author' content='%s'></head><body>"
             % (TITLE, AUTHOR)]
    for s in range(1, chapters + 1):
        parts.append("<h1>Chapter %d</h1>" % s)
        for p in range(8):
            parts.append("<p>Paragraph %d of chapter %d, with <a href='https://example.com/%d/%d'>a link</a>"
                         " and <b>bold</b> words.</p>" % (p, s, s, p))
        parts.append("<ul>" + "".join("<li>Item %d</li>" % i for i in range(5)) + "</ul>")
        parts.append("<table border='1'>" + "".join(
            "<tr>" + "".join("<td>%d.%d</td>" % (r, c) for c in range(4)) + "</tr>" for r in range(4)) + "</table>")
        parts.append("<p><img src='%s' width='240' alt='Picture %d'></p>" % (images[s % len(images)], s))
    parts.append("</body></html>")
    return "\n".join(parts)


def p_pdftex(b, out):
    """pdfTeX (LaTeX with hyperref): object streams, an outline, links, two pictures."""
    needs("pdflatex")
    tex = os.path.join(b.images, "article.tex")
    with open(tex, "w") as f:
        f.write(r"""\documentclass{article}
\usepackage{graphicx}
\usepackage{hyperref}
\hypersetup{pdftitle={%s},pdfauthor={%s}}
\begin{document}
\section{Pictures}
A paragraph with a link to \href{https://example.com/}{an example} and to Section~\ref{s:two}.
\begin{figure}[h]\centering
\includegraphics[width=6cm]{photo.jpg}\quad\includegraphics[width=4cm]{rgb.png}
\caption{Two pictures}\end{figure}
\section{Text}\label{s:two}
More text\footnote{A footnote.} in the second section.
\subsection{A subsection}
Text of the subsection.
\end{document}
""" % (TITLE, AUTHOR))
    env = dict(ENV, FORCE_SOURCE_DATE="1")
    for _ in range(2):  # the second run resolves the reference
        p = subprocess.run(["pdflatex", "-interaction=batchmode", "-halt-on-error", "article.tex"], cwd=b.images,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env)
        if p.returncode != 0:
            raise ProducerError("pdflatex failed (status %d)" % p.returncode)
    shutil.move(os.path.join(b.images, "article.pdf"), out)


def p_libreoffice(b, out):
    """LibreOffice Writer, tagged PDF with form fields and bookmarks."""
    office = needs("soffice")
    html = os.path.join(b.images, "writer.html")
    with open(html, "w") as f:
        f.write(html_page(6, ["photo.jpg", "rgb.png"]).replace(
            "</body>", "<form><p>Name: <input type='text' name='name'> <input type='checkbox' name='ok'> OK</p>"
            "</form></body>"))
    options = {"UseTaggedPDF": True, "ExportFormFields": True, "ExportBookmarks": True}
    spec = ",".join('"%s":{"type":"boolean","value":"true"}' % k for k in options)
    folder = os.path.join(b.images, "writer")
    run([office, "--headless", "--norestore", "-env:UserInstallation=file://" + os.path.join(b.images, "office"),
         "--infilter=HTML (StarWriter)", "--convert-to", "pdf:writer_pdf_Export:{%s}" % spec, "--outdir", folder,
         html])
    shutil.move(os.path.join(folder, "writer.pdf"), out)


def p_chromium(b, out):
    """Chromium's print to PDF: tagged, an outline, links, pictures; every object loose."""
    browser = shutil.which("chromium") or needs("chromium-browser")
    html = os.path.join(b.images, "page.html")
    with open(html, "w") as f:
        f.write(html_page(8, ["photo.jpg", "rgb.png"]))
    # Without the background services' flags it reaches for the network at every start.
    run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + os.path.join(b.images, "chromium"), "--no-pdf-header-footer",
         "--generate-pdf-document-outline", "--print-to-pdf=" + out, "file://" + html])


def p_tiff2pdf_jpeg(b, out):
    """tiff2pdf of a JPEG-compressed TIFF: its stream /Length misses endstream
    by two bytes and its cross-reference offsets are two bytes off."""
    needs("tiff2pdf")
    from PIL import Image
    tif = os.path.join(b.images, "scan.tif")
    Image.open(os.path.join(b.images, "photo.jpg")).resize((640, 480)).save(tif, compression="jpeg", quality=80)
    run(["tiff2pdf", "-j", "-t", TITLE, "-a", AUTHOR, "-o", out, tif])


def scan_page(b):
    """A page of text as a scanner sees it (150 dpi), made once."""
    path = os.path.join(b.images, "page.png")
    if not os.path.exists(path):
        from scans_check import PARAGRAPHS, page_image
        page_image(path, PARAGRAPHS)
    return path


def p_tesseract(b, out):
    """Tesseract's PDF: the scan and its text beneath, invisible, in a glyphless font."""
    needs("tesseract")
    base_name = os.path.join(b.images, "tesseract")
    run(["tesseract", scan_page(b), base_name, "-l", "eng", "pdf"])
    shutil.move(base_name + ".pdf", out)


def p_ocrmypdf(b, out):
    """OCRmyPDF over img2pdf's scan: text beneath the picture, object streams."""
    needs("ocrmypdf")
    scan = os.path.join(b.images, "scan.pdf")
    run(["img2pdf", "--nodate", "-o", scan, scan_page(b)])
    # One job in threads: its process pool can wait a long time to start.
    run(["ocrmypdf", "-q", "--jobs", "1", "--use-threads", "-l", "eng", "--output-type", "pdf", scan, out])


# ---------------------------------------------------------------- faults

def base(b, style):
    """The document most faults start from: text, metadata and two images,
    written by reportlab and rewritten by qpdf in the given style."""
    key = "base-" + style
    if key not in b.cache:
        path = os.path.join(b.images, key + ".pdf")
        qpdf_style(b.doc("reportlab__report.pdf"), path, style)
        b.cache[key] = path
    return read(b.cache[key])


def last_startxref(data):
    m = list(re.finditer(rb"startxref\s+(\d+)", data))
    if not m:
        raise ProducerError("no startxref")
    return m[-1]


def f_palette(style, *options):
    def make(b, out):
        qpdf_style(b.doc("img2pdf__palette.pdf"), out, style, *options)
        data = read(out)
        head = re.search(rb"\d+ 0 obj\s*<<(?:(?!endobj).)*?/Subtype\s*/Image", data, re.S)
        if not head or len(head.group(0)) < 500:
            raise ProducerError("the palette image dictionary is not over 500 bytes before /Subtype")
    return make


def f_endobj_line(style):
    """The header of an image object right after the previous endobj on the
    same line: same length, so every offset stays right."""
    def make(b, out):
        data = base(b, style)
        m = re.search(rb"endobj\n(\d+ 0 obj\s*<<(?:(?!endobj).)*?/Subtype\s*/Image)", data, re.S)
        if not m:
            raise ProducerError("no image object follows an endobj")
        write(out, data[:m.start(1) - 1] + b" " + data[m.start(1):])
    return make


class Pdf:
    """What an appended update needs to know of a document: its trailer
    values, the first page and the first image that page draws."""

    def __init__(self, data):
        import io
        import pikepdf
        with pikepdf.open(io.BytesIO(data)) as pdf:
            self.size = int(pdf.trailer.Size)
            self.root = pdf.Root.objgen
            self.info = pdf.trailer.Info.objgen if "/Info" in pdf.trailer else None
            self.ids = [bytes(x) for x in pdf.trailer.ID] if "/ID" in pdf.trailer else None
            page = pdf.pages[0].obj
            self.page = page.objgen
            self.parent = page.Parent.objgen
            self.mediabox = [float(v) for v in page.MediaBox]
            xobjects = page.Resources.XObject
            name = sorted(k for k in xobjects.keys() if xobjects[k].get("/Subtype") == "/Image")[0]
            self.image_name = name
            self.image = xobjects[name].objgen
        self.prev = int(last_startxref(data).group(1))


def stream_obj(num, gen, dictionary, data):
    return (b"%d %d obj\n<< %s /Length %d >>\nstream\n" % (num, gen, dictionary, len(data))
            + data + b"\nendstream\nendobj\n")


def append_update(data, style, objects, doc, free=()):
    """Appends one update: objects is {(num, gen): bytes of the whole object};
    free lists (num, next generation) entries that become free."""
    out = bytearray(data)
    if not out.endswith(b"\n"):
        out += b"\n"
    rows = {}
    for (num, gen), body in sorted(objects.items()):
        rows[num] = (1, len(out), gen)
        out += body
    for num, gen in free:
        rows[num] = (0, 0, gen)
    size = max([doc.size] + [n + 1 for n in rows])
    trailer = b"/Size %d /Root %d %d R" % ((size + (1 if style == "stream" else 0),) + doc.root)
    if doc.info:
        trailer += b" /Info %d %d R" % doc.info
    if doc.ids:
        trailer += b" /ID [<%s><%s>]" % (doc.ids[0].hex().encode(), doc.ids[1].hex().encode())
    trailer += b" /Prev %d" % doc.prev
    xref = len(out)
    if style == "table":
        out += b"xref\n"
        for num in sorted(rows):
            kind, off, gen = rows[num]
            out += b"%d 1\n%010d %05d %s \n" % (num, off, gen, b"n" if kind else b"f")
        out += b"trailer\n<< " + trailer + b" >>\n"
    else:
        rows[size] = (1, xref, 0)
        index = b" ".join(b"%d 1" % n for n in sorted(rows))
        body = b"".join(bytes([rows[n][0]]) + rows[n][1].to_bytes(4, "big") + rows[n][2].to_bytes(2, "big")
                        for n in sorted(rows))
        out += stream_obj(size, 0, b"/Type /XRef /W [1 4 2] /Index [" + index + b"] " + trailer, body)
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    doc.size, doc.prev = size + (1 if style == "stream" else 0), xref
    return bytes(out)


FONT = b"/Font << /F9 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"


def text_content(words):
    return b"BT /F9 12 Tf 72 300 Td (%s) Tj ET" % words


def page_with(doc, contents, xobject=None):
    """The first page redefined: new contents, Helvetica as /F9, and the
    image's name kept or dropped from its XObject resources."""
    mb = b" ".join(b"%g" % v for v in doc.mediabox)
    xo = b" /XObject << %s %d %d R >>" % ((doc.image_name.encode(),) + xobject) if xobject else b""
    return (b"%d %d obj\n<< /Type /Page /Parent %d %d R /MediaBox [%s] /Contents %d %d R"
            b" /Resources << %s%s >> >>\nendobj\n" % (doc.page + doc.parent + (mb,) + contents + (FONT, xo)))


def checked(out, data):
    write(out, data)
    p = subprocess.run(["qpdf", "--check", out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if p.returncode != 0:
        raise ProducerError("the hand-made update does not pass qpdf --check: %s"
                            % p.stdout.decode("latin-1")[-400:])


def f_update_form(style):
    """An update that redefines the image's number as a form XObject drawing
    text; the page keeps drawing it under the same name."""
    def make(b, out):
        data = base(b, style)
        doc = Pdf(data)
        num, gen = doc.image
        form = stream_obj(num, gen, b"/Type /XObject /Subtype /Form /BBox [0 0 400 100]"
                          b" /Matrix [0.0025 0 0 0.01 0 0] /Resources << " + FONT + b" >>",
                          b"BT /F9 12 Tf 10 40 Td (Form text where an image was) Tj ET")
        checked(out, append_update(data, style, {(num, gen): form}, doc))
    return make


def f_update_content(style):
    """An update that redefines the image's number as the page's content stream."""
    def make(b, out):
        data = base(b, style)
        doc = Pdf(data)
        num, gen = doc.image
        content = stream_obj(num, gen, b"", text_content(b"Content stream where an image was"))
        checked(out, append_update(data, style, {(num, gen): content, doc.page: page_with(doc, doc.image)}, doc))
    return make


def f_update_reuse_gen1(style):
    """One update frees the image's number; a second one reuses it with
    generation 1 as the page's content stream."""
    def make(b, out):
        data = base(b, style)
        doc = Pdf(data)
        num, gen = doc.image
        interim = (doc.size, 0)
        freed = append_update(data, style, {
            interim: stream_obj(doc.size, 0, b"", text_content(b"The image was removed")),
            doc.page: page_with(doc, interim)}, doc, free=[(num, gen + 1)])
        content = stream_obj(num, gen + 1, b"", text_content(b"Generation one content"))
        checked(out, append_update(freed, style, {(num, gen + 1): content,
                                                     doc.page: page_with(doc, (num, gen + 1))}, doc))
    return make


def f_attached(style, tool):
    """A document with text and an attached PDF with images, the attachment
    stored uncompressed."""
    def make(b, out):
        tmp = out + ".attached"
        qpdf(b.doc("reportlab__report.pdf"), tmp, "--add-attachment", b.doc("img2pdf__all.pdf"),
             "--key=images.pdf", "--creationdate=D:20000101000000Z", "--moddate=D:20000101000000Z", "--")
        if tool == "qpdf":
            qpdf_style(tmp, out, style, "--stream-data=uncompress")
        else:
            run(["mutool", "clean", "-d", tmp, out])
        os.remove(tmp)
        if b"/Subtype /Image" not in read(out) and b"/Subtype/Image" not in read(out):
            raise ProducerError("the attachment is not stored uncompressed")
    return make


def f_literal_text(style):
    """Page text that reads "/Subtype /Image", in uncompressed content."""
    def make(b, out):
        tmp = out + ".rl"
        reportlab(b, tmp, ["The dictionary says /Subtype /Image here.", "/Subtype /Image"],
                  ["rgb.png", "gray.png"], compress=False)
        qpdf_style(tmp, out, style, "--stream-data=uncompress")
        os.remove(tmp)
    return make


def f_before(style, junk):
    def make(b, out):
        write(out, junk + base(b, style))
    return make


def f_after(style, junk):
    def make(b, out):
        write(out, base(b, style) + junk)
    return make


def f_startxref_off(style, delta):
    def make(b, out):
        data = base(b, style)
        m = last_startxref(data)
        write(out, data[:m.start(1)] + b"%d" % (int(m.group(1)) + delta) + data[m.end(1):])
    return make


def f_startxref_wrong(style):
    """A startxref that names no section at all (the middle of the first
    object): readers rebuild the cross-reference from the objects."""
    def make(b, out):
        data = base(b, style)
        m = last_startxref(data)
        at = data.index(b" obj") + 5
        write(out, data[:m.start(1)] + b"%d" % at + data[m.end(1):])
    return make


def last_xref_dict(data):
    """(start, end) of the dictionary of the object that the last startxref names."""
    at = int(last_startxref(data).group(1))
    start = data.index(b"<<", at)
    depth, i = 0, start
    while True:
        if data.startswith(b"<<", i):
            depth, i = depth + 1, i + 2
        elif data.startswith(b">>", i):
            depth, i = depth - 1, i + 2
            if depth == 0:
                return start, i
        else:
            i += 1


def edit_xref_dict(data, edit):
    start, end = last_xref_dict(data)
    new = edit(data[start:end])
    if new == data[start:end]:
        raise ProducerError("the edit changed nothing")
    return data[:start] + new + data[end:]


def f_xref_size_after_name(b, out):
    """/Type /XRef/Size N: the key right after a name, no blank between."""
    def edit(d):
        size = re.search(rb" /Size (\d+)", d)
        d = d[:size.start()] + d[size.end():]
        return d.replace(b"/Type /XRef", b"/Type /XRef" + size.group(0)[1:], 1)[:-2] + b" >>"
    write(out, edit_xref_dict(base(b, "stream"), edit))


def f_encrypt_after_token(style):
    """Encrypted by qpdf, then the trailer written compactly so that
    /Encrypt follows the previous value with no blank (a name in the stream
    dictionary, the ID array in the table's trailer)."""
    def make(b, out):
        p_encrypted(style, "256")(b, out)

        def edit(d):
            enc = re.search(rb" /Encrypt (\d+ \d+ R)", d)
            d = d[:enc.start()] + d[enc.end():]
            if style == "stream":
                return re.sub(rb"/Filter /FlateDecode", b"/Filter /FlateDecode/Encrypt " + enc.group(1), d, 1)
            return re.sub(rb"(/ID \[[^\]]*\])", rb"\1/Encrypt " + enc.group(1), d, 1)
        write(out, edit_xref_dict(read(out), edit) if style == "stream" else edit_trailer(read(out), edit))
    return make


def edit_trailer(data, edit):
    """Edits the last trailer dictionary of a classic table."""
    at = data.rindex(b"trailer")
    start = data.index(b"<<", at)
    end = data.index(b"startxref", start)
    end = data.rindex(b">>", start, end) + 2
    return data[:start] + edit(data[start:end]) + data[end:]


def f_small_size(style):
    """A last /Size well below the real object count (the cross-reference
    stream keeps an /Index that covers every object)."""
    def make(b, out):
        data = base(b, style)

        def edit(d):
            size = int(re.search(rb"/Size (\d+)", d).group(1))
            d = re.sub(rb"/Size \d+", b"/Size 3", d, 1)
            if style == "stream" and b"/Index" not in d:
                d = d.replace(b"/Size 3", b"/Size 3 /Index [0 %d]" % size, 1)
            return d
        write(out, edit_xref_dict(data, edit) if style == "stream" else edit_trailer(data, edit))
    return make


def f_direct_info(style):
    """The trailer's /Info written as a dictionary in place."""
    def make(b, out):
        data = base(b, style)
        info = b"<< /Title (%s) /Author (%s) >>" % (TITLE.encode(), AUTHOR.encode())

        def edit(d):
            return re.sub(rb"/Info \d+ \d+ R", b"/Info " + info, d, 1)
        write(out, edit_xref_dict(data, edit) if style == "stream" else edit_trailer(data, edit))
    return make


def f_spelling(style, spell):
    """Every image dictionary of the base document rewritten in place, its
    length kept: blanks before names dropped, the subtype spelled as spell
    makes it, blanks at the end where it got shorter."""
    def make(b, out):
        data = base(b, style)

        def edit(m):
            d = m.group(0)
            new = spell(re.sub(rb"\s+/", b"/", d[2:-2]))
            if len(new) + 4 > len(d):
                raise ProducerError("the image dictionary has too few blanks for the spelling")
            return b"<<" + new + b" " * (len(d) - 4 - len(new)) + b">>"
        data, n = re.subn(rb"<<(?:(?!>>|<<).)*?/Subtype /Image(?:(?!>>|<<).)*>>", edit, data, flags=re.S)
        if n == 0:
            raise ProducerError("no image dictionary to spell")
        write(out, data)
    return make


def comment_before_value(d):
    return d.replace(b"/Subtype/Image", b"/Subtype%note\n/Image", 1)


def escaped_names(d):
    return d.replace(b"/Subtype/Image", b"/Subtyp#65/Im#61ge", 1)


def write_objects(path, bodies):
    """A classic-table PDF of the given object bodies (object i+1 is
    bodies[i], object 1 the catalogue), offsets computed."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(bodies, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, xref)
    write(path, out)


def plain_stream(dictionary, data):
    return b"<< %s /Length %d >>\nstream\n" % (dictionary, len(data)) + data + b"\nendstream"


def f_type3_glyphs(style):
    """A Type 3 font whose glyphs draw image XObjects named in the font's
    own resources (the way bitmap fonts are written): the glyph images are
    text, and the page must look the same in every mode."""
    def make(b, out):
        glyph = bytes((x * 16 + y * 4) % 256 for y in range(16) for x in range(16))
        tmp = out + ".hand"
        write_objects(tmp, [
            b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R"
            b" /Resources << /Font << /T3 5 0 R >> >> >>",
            plain_stream(b"", b"BT /T3 24 Tf 40 100 Td (abba) Tj ET"),
            b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
            b" /CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >>"
            b" /FirstChar 97 /LastChar 98 /Widths [1000 1000] /Resources 8 0 R >>",
            plain_stream(b"", b"1000 0 d0 q 900 0 0 900 50 50 cm /Gl Do Q"),
            plain_stream(b"", b"1000 0 d0 q 900 0 0 450 50 50 cm /Gl Do Q"),
            b"<< /XObject << /Gl 9 0 R >> >>",
            plain_stream(b"/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray"
                         b" /BitsPerComponent 8", glyph),
        ])
        qpdf_style(tmp, out, style)
        os.remove(tmp)
    return make


def f_bytes(data):
    return lambda b, out: write(out, data)


HTTP = b"HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 999\r\n\r\n"
HTML = b"\n<html><body><p>Download complete.</p></body></html>\n"

OK, REFUSE_UPDATE, REFUSE, SAME_LOOK = "ok", "refuse-update", "refuse", "same-look"
# Encrypted with an empty user password: judged as "ok", read without a password.
OPEN_ENCRYPTED = "open-encrypted"

# name, maker, expected outcome, why the document is here
DOCUMENTS = [
    ("img2pdf__rgb.pdf", p_img2pdf("rgb.png"), OK, "img2pdf: RGB PNG"),
    ("img2pdf__gray.pdf", p_img2pdf("gray.png"), OK, "img2pdf: gray PNG"),
    ("img2pdf__palette.pdf", p_img2pdf("palette.png"), OK,
     "img2pdf: 256-colour palette PNG, inline /Indexed palette over 500 bytes before /Subtype"),
    ("img2pdf__bilevel.pdf", p_img2pdf("bilevel.png"), OK, "img2pdf: 1-bit PNG"),
    ("img2pdf__alpha.pdf", p_img2pdf("alpha.png"), OK, "img2pdf: PNG with transparency (soft mask)"),
    ("img2pdf__jpeg.pdf", p_img2pdf("photo.jpg"), OK, "img2pdf: JPEG"),
    ("img2pdf__all.pdf", p_img2pdf_all, OK, "img2pdf: every image kind, one per page"),
    ("qpdf__plain.pdf", p_qpdf(), OK, "qpdf rewrite of img2pdf__all"),
    ("qpdf__linearize.pdf", p_qpdf("--linearize"), OK, "qpdf --linearize of img2pdf__all"),
    ("qpdf__object-streams.pdf", p_qpdf("--object-streams=generate"), OK,
     "qpdf --object-streams=generate of img2pdf__all (cross-reference stream)"),
    ("qpdf__uncompress.pdf", p_qpdf("--stream-data=uncompress"), OK,
     "qpdf --stream-data=uncompress of img2pdf__all"),
    ("qpdf__qdf.pdf", p_qpdf("--qdf"), OK, "qpdf --qdf of img2pdf__all"),
    ("mutool__create.pdf", p_mutool_create, OK, "mutool create: text, RGB and palette image"),
    ("mutool__clean-d.pdf", p_mutool_clean, OK, "mutool clean -d of img2pdf__all"),
    ("gs__ps2pdf.pdf", p_ps2pdf, OK, "Ghostscript ps2pdf: text, an image, Title and Author"),
    ("gs__inline-images.pdf", p_ps2pdf_inline, OK,
     "Ghostscript ps2pdf: small pictures written inline (gray, RGB, an image mask), one in a form drawn twice"),
    ("gs__bitmap-font.pdf", p_ps2pdf_bitmap_font, SAME_LOOK,
     "Ghostscript ps2pdf: a bitmap Type 3 font as dvips writes one, its glyphs inline image masks"),
    ("reportlab__report.pdf", p_reportlab, OK, "reportlab: text, Title and Author, four images"),
    ("qpdf__encrypted-aes256-table.pdf", p_encrypted("table", "256"), REFUSE_UPDATE,
     "qpdf --encrypt AES-256 (user password)"),
    ("qpdf__encrypted-aes128-stream.pdf", p_encrypted("stream", "128", "--use-aes=y"), REFUSE_UPDATE,
     "qpdf --encrypt AES-128 (user password), cross-reference stream"),
    ("qpdf__open-encrypted-rc4-40-table.pdf", p_open_encrypted("table", "40"), OPEN_ENCRYPTED,
     "qpdf --encrypt RC4 40-bit (R2), empty user password, classic table"),
    ("qpdf__open-encrypted-rc4-40-stream.pdf", p_open_encrypted("stream", "40"), OPEN_ENCRYPTED,
     "qpdf --encrypt RC4 40-bit (R2), empty user password, object streams"),
    ("qpdf__open-encrypted-rc4-128-table.pdf", p_open_encrypted("table", "128", "--use-aes=n"), OPEN_ENCRYPTED,
     "qpdf --encrypt RC4 128-bit (R3), empty user password, classic table"),
    ("qpdf__open-encrypted-rc4-128-stream.pdf", p_open_encrypted("stream", "128", "--use-aes=n"), OPEN_ENCRYPTED,
     "qpdf --encrypt RC4 128-bit (R3), empty user password, object streams"),
    ("qpdf__open-encrypted-aes128-table.pdf", p_open_encrypted("table", "128", "--use-aes=y"), OPEN_ENCRYPTED,
     "qpdf --encrypt AES-128 (R4), empty user password, classic table"),
    ("qpdf__open-encrypted-aes128-stream.pdf", p_open_encrypted("stream", "128", "--use-aes=y"), OPEN_ENCRYPTED,
     "qpdf --encrypt AES-128 (R4), empty user password, object streams"),
    ("qpdf__open-encrypted-aes256-table.pdf", p_open_encrypted("table", "256"), OPEN_ENCRYPTED,
     "qpdf --encrypt AES-256 (R6), empty user password, classic table"),
    ("qpdf__open-encrypted-aes256-stream.pdf", p_open_encrypted("stream", "256"), OPEN_ENCRYPTED,
     "qpdf --encrypt AES-256 (R6), empty user password, object streams"),
    ("qpdf__open-encrypted-aes256-r5-table.pdf", p_open_encrypted("table", "256", "--force-R5"), OPEN_ENCRYPTED,
     "qpdf --encrypt AES-256 (R5, the deprecated revision), empty user password, classic table"),

    ("fault__palette-qpdf-table.pdf", f_palette("table"), OK, "palette image, qpdf rewrite, classic table"),
    ("fault__palette-qpdf-stream.pdf", f_palette("stream"), OK, "palette image, qpdf rewrite, xref stream"),
    ("fault__palette-linearized-table.pdf", f_palette("table", "--linearize"), OK,
     "palette image, qpdf --linearize, classic table"),
    ("fault__palette-linearized-stream.pdf", f_palette("stream", "--linearize"), OK,
     "palette image, qpdf --linearize, xref stream"),
    ("fault__endobj-line-table.pdf", f_endobj_line("table"), OK, "'endobj N 0 obj' on one line, classic table"),
    ("fault__endobj-line-stream.pdf", f_endobj_line("stream"), OK, "'endobj N 0 obj' on one line, xref stream"),
    ("fault__update-form-table.pdf", f_update_form("table"), OK,
     "an update redefines an image's number as a form XObject with text, classic table"),
    ("fault__update-form-stream.pdf", f_update_form("stream"), OK,
     "an update redefines an image's number as a form XObject with text, xref stream"),
    ("fault__update-content-table.pdf", f_update_content("table"), OK,
     "an update redefines an image's number as the page's content stream, classic table"),
    ("fault__update-content-stream.pdf", f_update_content("stream"), OK,
     "an update redefines an image's number as the page's content stream, xref stream"),
    ("fault__update-reuse-gen1-table.pdf", f_update_reuse_gen1("table"), OK,
     "an update frees an image's number, the next reuses it with generation 1, classic table"),
    ("fault__update-reuse-gen1-stream.pdf", f_update_reuse_gen1("stream"), OK,
     "an update frees an image's number, the next reuses it with generation 1, xref stream"),
    ("fault__attached-qpdf-table.pdf", f_attached("table", "qpdf"), OK,
     "a PDF with images attached uncompressed (qpdf --stream-data=uncompress), classic table"),
    ("fault__attached-qpdf-stream.pdf", f_attached("stream", "qpdf"), OK,
     "a PDF with images attached uncompressed (qpdf --stream-data=uncompress), xref stream"),
    ("fault__attached-mutool-table.pdf", f_attached("table", "mutool"), OK,
     "a PDF with images attached uncompressed (mutool clean -d)"),
    ("fault__literal-text-table.pdf", f_literal_text("table"), OK,
     "the text '/Subtype /Image' in uncompressed page content, classic table"),
    ("fault__literal-text-stream.pdf", f_literal_text("stream"), OK,
     "the text '/Subtype /Image' in uncompressed page content, xref stream"),
    ("fault__before-http-table.pdf", f_before("table", HTTP), OK, "an HTTP header before %PDF-, classic table"),
    ("fault__before-http-stream.pdf", f_before("stream", HTTP), OK, "an HTTP header before %PDF-, xref stream"),
    ("fault__before-bom-table.pdf", f_before("table", b"\xef\xbb\xbf"), OK, "a BOM before %PDF-, classic table"),
    ("fault__before-bom-stream.pdf", f_before("stream", b"\xef\xbb\xbf"), OK, "a BOM before %PDF-, xref stream"),
    ("fault__after-nul-table.pdf", f_after("table", b"\0" * 1024), OK, "NUL padding after %%EOF, classic table"),
    ("fault__after-nul-stream.pdf", f_after("stream", b"\0" * 1024), OK, "NUL padding after %%EOF, xref stream"),
    ("fault__after-blank-table.pdf", f_after("table", b"\n\r\n  \n\n"), OK, "blank lines after %%EOF, classic table"),
    ("fault__after-blank-stream.pdf", f_after("stream", b"\n\r\n  \n\n"), OK, "blank lines after %%EOF, xref stream"),
    ("fault__after-html-table.pdf", f_after("table", HTML), OK, "an HTML snippet after %%EOF, classic table"),
    ("fault__after-html-stream.pdf", f_after("stream", HTML), OK, "an HTML snippet after %%EOF, xref stream"),
    ("fault__startxref-off-table.pdf", f_startxref_off("table", -3), OK,
     "the last startxref 3 bytes too small, classic table"),
    # A few bytes off into a cross-reference stream's header, poppler cannot
    # read the input at all; one byte early lands on the line break before it.
    ("fault__startxref-off-stream.pdf", f_startxref_off("stream", -1), OK,
     "the last startxref 1 byte too small, xref stream"),
    ("fault__xref-size-after-name-stream.pdf", f_xref_size_after_name, OK,
     "'/Type /XRef/Size N' with no blank before /Size"),
    ("fault__encrypt-after-token-table.pdf", f_encrypt_after_token("table"), REFUSE_UPDATE,
     "encrypted, '/ID [...]/Encrypt N 0 R' with no blank, classic table"),
    ("fault__encrypt-after-name-stream.pdf", f_encrypt_after_token("stream"), REFUSE_UPDATE,
     "encrypted, '/Filter /FlateDecode/Encrypt N 0 R' with no blank, xref stream"),
    ("fault__small-size-table.pdf", f_small_size("table"), OK, "trailer /Size 3, far below the object count"),
    ("fault__small-size-stream.pdf", f_small_size("stream"), OK,
     "xref stream /Size 3 with an /Index over every object"),
    ("fault__direct-info-table.pdf", f_direct_info("table"), OK, "a direct /Info dictionary, classic table"),
    ("fault__direct-info-stream.pdf", f_direct_info("stream"), OK, "a direct /Info dictionary, xref stream"),
    ("fault__subtype-comment-table.pdf", f_spelling("table", comment_before_value), OK,
     "a comment between /Subtype and /Image in every image, classic table"),
    ("fault__subtype-comment-stream.pdf", f_spelling("stream", comment_before_value), OK,
     "a comment between /Subtype and /Image in every image, xref stream"),
    ("fault__subtype-escaped-table.pdf", f_spelling("table", escaped_names), OK,
     "/Subtyp#65 /Im#61ge in every image, classic table"),
    ("fault__subtype-escaped-stream.pdf", f_spelling("stream", escaped_names), OK,
     "/Subtyp#65 /Im#61ge in every image, xref stream"),
    ("fault__type3-glyph-images-table.pdf", f_type3_glyphs("table"), SAME_LOOK,
     "a Type 3 font draws its glyphs with image XObjects, classic table"),
    ("fault__type3-glyph-images-stream.pdf", f_type3_glyphs("stream"), SAME_LOOK,
     "a Type 3 font draws its glyphs with image XObjects, its resources in an object stream"),
    ("fault__startxref-wrong-table.pdf", f_startxref_wrong("table"), OK,
     "startxref names the middle of an object, classic table: the objects found as readers repair"),
    ("fault__startxref-wrong-stream.pdf", f_startxref_wrong("stream"), OK,
     "startxref names the middle of an object, xref and object streams: the objects found as readers repair"),
    ("pdftex__article.pdf", p_pdftex, OK, "pdfTeX (LaTeX, hyperref): object streams, outline, links, two pictures"),
    ("libreoffice__tagged.pdf", p_libreoffice, OK,
     "LibreOffice Writer: tagged PDF (structure elements), form fields, bookmarks, pictures"),
    ("chromium__tagged.pdf", p_chromium, OK,
     "Chromium print to PDF: tagged, outline, links, pictures, every object loose"),
    ("tiff2pdf__jpeg.pdf", p_tiff2pdf_jpeg, OK,
     "tiff2pdf -j: the picture's /Length and the cross-reference offsets are two bytes off"),
    ("tesseract__scan.pdf", p_tesseract, OK, "Tesseract: a scan with its recognized text beneath, invisible"),
    ("ocrmypdf__scan.pdf", p_ocrmypdf, OK, "OCRmyPDF: a scan with its recognized text beneath, object streams"),
    ("fault__empty.pdf", f_bytes(b""), REFUSE, "the empty file"),
    ("fault__not-a-pdf.pdf", f_bytes(b"\x89PNG\r\n\x1a\n" + zlib.compress(b"not a PDF at all" * 40)), REFUSE,
     "a PNG's bytes under a .pdf name"),
]


class Builder:
    def __init__(self, folder):
        self.folder = folder
        self.images = os.path.join(folder, ".work")
        self.cache = {}
        self.made = {}
        os.makedirs(self.images, exist_ok=True)
        make_images(self.images)

    def doc(self, name):
        """A document of the table, made first if needed."""
        if name not in self.made:
            row = next(r for r in DOCUMENTS if r[0] == name)
            self.make(row)
        return os.path.join(self.folder, name)

    def make(self, row):
        name, maker = row[0], row[1]
        if name not in self.made:
            maker(self, os.path.join(self.folder, name))
            self.made[name] = True


def build(folder, only=None, missing=None):
    """Makes the documents into folder; returns one dict per document
    (path, encrypted, user_password, expect, about). A document whose
    producer is not installed is left out, its name and the tool's added to
    missing when given."""
    b = Builder(folder)
    docs = []
    for row in DOCUMENTS:
        name, _, expect, about = row
        if only and not re.search(only, name):
            continue
        try:
            b.make(row)
        except ToolMissing as e:
            if missing is not None:
                missing.append((name, str(e)))
            continue
        docs.append({"path": name, "encrypted": "yes" if expect in (REFUSE_UPDATE, OPEN_ENCRYPTED) else "no",
                     "user_password": USER_PASSWORD if expect == REFUSE_UPDATE else "",
                     "expect": OK if expect == OPEN_ENCRYPTED else expect, "about": about})
    shutil.rmtree(b.images)
    for name in os.listdir(folder):
        if name not in b.made:
            os.remove(os.path.join(folder, name))
    return docs


if __name__ == "__main__":
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    left_out = []
    for d in build(folder, sys.argv[2] if len(sys.argv) > 2 else None, left_out):
        print("%-42s %-13s %s" % (d["path"], d["expect"], d["about"]))
    for name, tool in left_out:
        print("%-42s not made: %s is not installed" % (name, tool))
