#!/usr/bin/env python3
"""Scanned pages stay readable: documents that OCR producers write are made
here (Tesseract, OCRmyPDF plain, as PDF/A and with --force-ocr, OCRmyPDF on
turned pages (--rotate-pages, and a sideways picture under /Rotate 90), a
text layer put under the scan with qpdf --underlay, reportlab pages with
invisible Helvetica text over a picture and with visible text under one, a
scan without OCR), converted in the gray box and transparent gray box modes,
and judged: the output's text layer (pdftotext) equals the input's, qpdf
--check is clean, MuPDF and Poppler render it without new errors, and
Tesseract reads back at least 90 % of the input's words from each rendered
page (150 dpi). The glyphless fonts' new program is the text font cut to
the glyphs the text needs: one per document, a font fontTools reads with its
checksums right, an outline for every letter of the text, at most 12 KB. The
same holds for encrypted copies (qpdf, empty user
password: RC4 and AES, with and without object streams). The nothing mode only
warns; a document without OCR text gets nothing but its replaced pictures;
pages as older producers wrote them (content LZW or RunLength compressed)
stay readable as the others; a page whose content cannot be decoded (damaged
Flate data) is named in the warning.

    scans_check.py --bin BUILD_DIR [--keep DIR]
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from io import BytesIO

import pikepdf
from fontTools.ttLib import TTFont
from PIL import Image, ImageDraw, ImageFont
from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
PARAGRAPHS = [
    "Reading on a slow machine is easier without pictures. Every word of this page was recognized "
    "by the scanner and kept in the document as text that nobody sees.",
    "The quick brown fox jumps over the lazy dog while seven wizards quietly judge boxing matches "
    "near the old harbour bridge in winter.",
]
MIN_READ_BACK = 0.90
# One worker on threads: OCRmyPDF's process pool costs far more than a
# two-page document's recognition.
OCRMYPDF = ["ocrmypdf", "-q", "--jobs", "1", "--use-threads", "-l", "eng"]
# "compact" is the gray box as a small copy (/compact).
MODES = ("graybox", "tgraybox", "compact")
# Encrypted copies made with qpdf (empty user password): the document, qpdf's
# key options, its object streams.
ENCRYPTED = [
    ("tesseract", "128 --use-aes=n", "disable"),
    ("tesseract", "128 --use-aes=n", "generate"),
    ("tesseract", "128 --use-aes=y", "disable"),
    ("tesseract", "128 --use-aes=y", "generate"),
    ("tesseract", "256", "disable"),
    ("tesseract", "256", "generate"),
    ("ocrmypdf", "128 --use-aes=y", "disable"),
    ("ocrmypdf", "256", "generate"),
]
# The font the glyphless fonts get, and what it may add to a document of a
# page or two of Latin text.
TEXT_FONT = "/VLTRUM+DejaVuSansMono"
MAX_TEXT_FONT = 12 * 1024
UNREAD_WARNING = "may keep its text hidden: Veltrum could not read its content to show it"


def run(cmd, env=None, timeout=600):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                       env=env, timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def must(cmd, **kw):
    rc, out, err = run(cmd, **kw)
    if rc != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), rc, err[-500:]))
    return out


def page_image(path, lines, size=(1275, 1650)):
    """A letter page at 150 dpi with the text set in DejaVu Sans, as a scanner sees it."""
    img = Image.new("L", size, 255)
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT, 34)
    y = 120
    for paragraph in lines:
        words, line = paragraph.split(), ""
        for w in words:
            if draw.textlength(line + " " + w, font=font) > size[0] - 200:
                draw.text((100, y), line.strip(), font=font, fill=0)
                y += 56
                line = ""
            line += " " + w
        draw.text((100, y), line.strip(), font=font, fill=0)
        y += 100
    img.save(path, dpi=(150, 150))


def reportlab_page(path, image, invisible):
    """A page with the picture over its whole area and the text either drawn
    invisibly over it (Helvetica, render mode 3) or visibly under it."""
    c = canvas.Canvas(path, pagesize=(612, 792))

    def text():
        t = c.beginText(48, 700)
        t.setFont("Helvetica", 14)
        if invisible:
            t.setTextRenderMode(3)
        for paragraph in PARAGRAPHS:
            words, line = paragraph.split(), ""
            for w in words:
                if len(line) + len(w) > 70:
                    t.textLine(line.strip())
                    line = ""
                line += " " + w
            t.textLine(line.strip())
            t.textLine("")
        c.drawText(t)

    if not invisible:
        text()
    c.drawImage(ImageReader(image), 0, 0, 612, 792)
    if invisible:
        text()
    c.showPage()
    c.save()


def run_length(data):
    """RunLength data of literal runs only."""
    out = bytearray()
    for i in range(0, len(data), 128):
        out.append(len(data[i:i + 128]) - 1)
        out += data[i:i + 128]
    out.append(128)
    return bytes(out)


def lzw(data):
    """LZW data with every byte its own 9-bit code and a clear-table code
    every 200 bytes, so the table never reaches a wider code."""
    codes = [256]
    for i, b in enumerate(data):
        if i and i % 200 == 0:
            codes.append(256)
        codes.append(b)
    codes.append(257)
    bits = "".join(format(c, "09b") for c in codes)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def old_filter_page(path, image, filter_name, damaged=False):
    """A scan page as older producers wrote it: its content (the picture, then
    the text invisibly in Helvetica) LZW or RunLength compressed; damaged, the
    RunLength data labelled as Flate data, which no reader can decode."""
    img = Image.open(image).convert("L")
    lines = [b"q 612 0 0 792 0 0 cm /Im1 Do Q", b"BT 3 Tr /F1 14 Tf 16 TL 48 700 Td"]
    for paragraph in PARAGRAPHS:
        line = ""
        for w in paragraph.split():
            if len(line) + len(w) > 70:
                lines.append(b"(" + line.strip().encode() + b") '")
                line = ""
            line += " " + w
        lines.append(b"(" + line.strip().encode() + b") '")
    lines.append(b"ET")
    content = b"\n".join(lines) + b"\n"
    content = lzw(content) if filter_name == "LZWDecode" else run_length(content)
    if damaged:
        filter_name = "FlateDecode"
    pixels = zlib.compress(img.tobytes())
    objects = [
        b"<</Type/Catalog/Pages 2 0 R>>",
        b"<</Type/Pages/Kids[3 0 R]/Count 1>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
        b"/Resources<</XObject<</Im1 5 0 R>>/Font<</F1 6 0 R>>>>>>",
        b"<</Filter/%s/Length %d>>stream\n%s\nendstream" % (filter_name.encode(), len(content), content),
        b"<</Type/XObject/Subtype/Image/Width %d/Height %d/ColorSpace/DeviceGray/BitsPerComponent 8"
        b"/Filter/FlateDecode/Length %d>>stream\n%s\nendstream" % (img.width, img.height, len(pixels), pixels),
        b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>",
    ]
    pdf = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    pdf += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    pdf += b"trailer\n<</Size %d/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(pdf)


def qpdf_findings(pdf):
    """qpdf --check's warnings and errors, without the file's name and offsets."""
    _, out, err = run(["qpdf", "--check", pdf])
    lines = (out + err).replace(pdf, "FILE").splitlines()
    return set(re.sub(r"offset \d+", "offset N", l) for l in lines
               if "WARNING" in l or "ERROR" in l or "error" in l.lower())


def words(text):
    return [w for w in re.findall(r"[^\W\d_]{2,}", text.lower())]


class Check:
    def __init__(self, bin_dir, scratch):
        self.bin = bin_dir
        self.scratch = scratch
        self.failures = []
        self.config = {}
        for mode in MODES + ("none",):
            cfg = os.path.join(scratch, "config-" + mode)
            os.makedirs(os.path.join(cfg, "veltrum"))
            if mode == "tgraybox":
                with open(os.path.join(cfg, "veltrum", "registry.reg"), "w") as f:
                    f.write('[HKEY_CURRENT_USER\\Software\\Quorrel Software\\veltrum]\n'
                            '"ReplaceObject"="tgraybox"\n')
            self.config[mode] = cfg

    def fail(self, name, text):
        self.failures.append("%s: %s" % (name, text))
        print("FAIL %s: %s" % (name, text))

    def convert(self, src, mode):
        out = os.path.join(self.scratch, "%s.%s.pdf" % (os.path.basename(src)[:-4], mode))
        env = dict(os.environ, XDG_CONFIG_HOME=self.config[mode], HOME=self.config[mode])
        cmd = [os.path.join(self.bin, "veltrum"), "/in", src, "/out", out, "/overwrite"]
        if mode == "none":
            cmd.append("/noother")
        if mode == "compact":
            cmd.append("/compact")
        rc, _, err = run(cmd, env=env)
        return out, rc, err

    def render_errors(self, pdf):
        _, _, mu = run(["mutool", "draw", "-o", os.path.join(self.scratch, "mu.png"), "-r", "50", pdf])
        _, _, pop = run(["pdftoppm", "-r", "50", "-png", pdf, os.path.join(self.scratch, "pop")])
        return set(l for l in (mu + pop).splitlines() if "error" in l.lower())

    def read_back(self, pdf):
        """What Tesseract reads on each rendered page, in page order."""
        base = os.path.join(self.scratch, "page")
        for f in os.listdir(self.scratch):
            if f.startswith("page-"):
                os.remove(os.path.join(self.scratch, f))
        must(["pdftoppm", "-r", "150", "-png", pdf, base])
        return [must(["tesseract", os.path.join(self.scratch, f), "-", "-l", "eng"])
                for f in sorted(os.listdir(self.scratch), key=lambda n: (len(n), n))
                if f.startswith("page-") and f.endswith(".png")]

    def readable(self, name, src, expect_warning=None):
        """Each mode's output: same text layer, clean, renders, and each
        page reads back."""
        text_in = must(["pdftotext", src, "-"])
        expected = words(text_in)
        pages_in = [words(t) for t in text_in.split("\f")[:-1]]
        errors_in = self.render_errors(src)
        for mode in MODES:
            out, rc, err = self.convert(src, mode)
            label = "%s (%s)" % (name, mode)
            if expect_warning:
                if expect_warning not in err or rc != 0:
                    self.fail(label, "expected the warning %r, exit 0; got %d: %s" % (expect_warning, rc, err))
            elif rc != 0 or err:
                self.fail(label, "veltrum exit %d: %s" % (rc, err))
                continue
            rc, qout, qerr = run(["qpdf", "--check", out])
            if rc != 0:
                self.fail(label, "qpdf --check: %s %s" % (qout[-300:], qerr[-300:]))
            if must(["pdftotext", out, "-"]) != text_in:
                self.fail(label, "pdftotext of the output differs from the input's")
            self.text_font(label, out, text_in)
            new_errors = self.render_errors(out) - errors_in
            if new_errors:
                self.fail(label, "new render errors: %s" % sorted(new_errors)[:5])
            if not expected:
                print("ok   %s: no text layer, %s" % (label, "warned" if expect_warning else "-"))
                continue
            read = self.read_back(out)
            if len(read) != len(pages_in):
                self.fail(label, "%d pages rendered, %d in the input" % (len(read), len(pages_in)))
                continue
            for number, (want, text) in enumerate(zip(pages_in, read), 1):
                if not want:
                    continue
                seen = set(words(text))
                found = sum(1 for w in want if w in seen)
                share = found / len(want)
                status = "ok  " if share >= MIN_READ_BACK else "FAIL"
                print("%s %s page %d: %d of %d words read back (%.0f %%)" % (
                    status, label, number, found, len(want), 100 * share))
                if share < MIN_READ_BACK:
                    self.fail(label, "page %d: only %.0f %% of the words read back" % (number, 100 * share))

    def text_font(self, label, out, text):
        """The output's text font programs: none, or one cut to the text's glyphs."""
        pdf = pikepdf.open(out)
        programs = {}
        for obj in pdf.objects:
            if (isinstance(obj, pikepdf.Dictionary) and obj.get("/FontName") == TEXT_FONT
                    and "/FontFile2" in obj):
                programs[obj.FontFile2.objgen] = obj.FontFile2
        if not programs:
            return
        if len(programs) > 1:
            self.fail(label, "%d text font programs, not one" % len(programs))
            return
        stream = next(iter(programs.values()))
        packed, program = len(stream.read_raw_bytes()), stream.read_bytes()
        try:
            font = TTFont(BytesIO(program), checkChecksums=2)
            for tag in font.keys():
                font[tag]  # every table read, its checksum checked
            glyf = font["glyf"]
            order = font.getGlyphOrder()
        except Exception as e:  # fontTools' own errors, checksums among them
            self.fail(label, "the text font does not parse: %s" % e)
            return
        # head's checkSumAdjustment makes the whole font add up to this.
        if len(program) % 4 or sum(struct.unpack(">%dI" % (len(program) // 4), program)) & 0xFFFFFFFF != 0xB1B0AFBA:
            self.fail(label, "the text font's checksum adjustment is wrong")
            return
        with open(os.path.join(self.bin, "textfont.map")) as f:
            glyph_of = dict(map(int, line.split()) for line in f.readlines()[1:])
        letters = sorted(set("".join(words(text))))
        empty = [c for c in letters
                 if ord(c) in glyph_of and glyf[order[glyph_of[ord(c)]]].numberOfContours == 0]
        outlines = sum(1 for name in order if glyf[name].numberOfContours != 0)
        if empty:
            self.fail(label, "the text font has no outline for %s" % "".join(empty))
        elif packed > MAX_TEXT_FONT:
            self.fail(label, "the text font takes %d bytes, more than %d" % (packed, MAX_TEXT_FONT))
        else:
            print("ok   %s: the text font takes %d bytes (%d glyphs drawn)" % (label, packed, outlines))

    def nothing_mode_warns(self, name, src):
        out, rc, err = self.convert(src, "none")
        want = 'Page 1 of "%s" holds text that only shows in the gray box modes' % src
        if rc != 0 or want not in err:
            self.fail(name + " (none)", "expected %r, exit 0; got %d: %s" % (want, rc, err))
        elif os.path.getsize(out) != os.path.getsize(src):
            self.fail(name + " (none)", "the nothing mode changed the length")
        else:
            print("ok   %s (none): warns %r" % (name, err.strip()))

    def unread_content_warns(self, name, src):
        """A page whose content cannot be decoded: left as it is and named in
        the warning of the modes that edit pages, never in the nothing mode's."""
        text_in = must(["pdftotext", src, "-"])
        for mode in MODES + ("none",):
            out, rc, err = self.convert(src, mode)
            label = "%s (%s)" % (name, mode)
            want = 'Page 1 of "%s" %s' % (src, UNREAD_WARNING)
            if mode == "none":
                if "Veltrum could not read" in err or rc != 0:
                    self.fail(label, "the nothing mode named unread content (%d): %s" % (rc, err))
                continue
            if rc != 0 or want not in err:
                self.fail(label, "expected %r, exit 0; got %d: %s" % (want, rc, err))
                continue
            # The page's damaged stream stays as it is: qpdf finds in the
            # output what it finds in the input, and nothing more.
            new = qpdf_findings(out) - qpdf_findings(src)
            if new:
                self.fail(label, "qpdf --check: %s" % sorted(new)[:3])
            elif must(["pdftotext", out, "-"]) != text_in:
                self.fail(label, "pdftotext of the output differs from the input's")
            elif len(re.findall(rb"(?m)^\d+ \d+ obj\b", open(out, "rb").read()[os.path.getsize(src):])) > 3:
                self.fail(label, "the update holds more than the picture")
            else:
                print("ok   %s: warns %r" % (label, err.strip()))

    def untouched_without_ocr(self, name, src, images, warns):
        """A document without invisible text: the update holds the pictures only."""
        out, rc, err = self.convert(src, "graybox")
        if warns and rc == 0 and "are pictures without text" in err:
            rc, err = 0, ""
        tail = open(out, "rb").read()[os.path.getsize(src):]
        objects = len(re.findall(rb"(?m)^\d+ \d+ obj\b", tail))
        # The gray box mode writes one object per picture and, for a
        # cross-reference stream, the stream itself.
        if objects not in (images, images + 1) or rc != 0:
            self.fail(name, "expected %d new objects, found %d (exit %d: %s)" % (images, objects, rc, err))
        else:
            print("ok   %s: the update holds the %d picture(s) only" % (name, images))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--keep")
    args = parser.parse_args()
    scratch = args.keep or tempfile.mkdtemp(prefix="veltrum-scans-")
    os.makedirs(scratch, exist_ok=True)
    check = Check(args.bin, scratch)
    try:
        png = os.path.join(scratch, "page.png")
        page_image(png, PARAGRAPHS)
        png2 = os.path.join(scratch, "page2.png")
        page_image(png2, list(reversed(PARAGRAPHS)))
        scan = os.path.join(scratch, "scan.pdf")
        must(["img2pdf", png, png2, "-o", scan])

        docs = []
        base = os.path.join(scratch, "tesseract")
        must(["tesseract", png, base, "-l", "eng", "pdf"])
        docs.append(("tesseract", base + ".pdf"))
        if shutil.which("ocrmypdf"):
            for name, extra in (("ocrmypdf", ["--output-type", "pdf"]),
                                ("ocrmypdf-pdfa", ["--output-type", "pdfa"]),
                                ("ocrmypdf-force", ["--force-ocr", "--output-type", "pdf"])):
                out = os.path.join(scratch, name + ".pdf")
                must(OCRMYPDF + extra + [scan, out])
                docs.append((name, out))
        else:
            print("ocrmypdf is not installed: its cases are left out")
        # The text layer beneath the scan and the scan drawn through a form,
        # as qpdf --underlay puts a text-only page (Tesseract's) under it.
        single = os.path.join(scratch, "scan-one.pdf")
        must(["img2pdf", png, "-o", single])
        textonly = os.path.join(scratch, "textonly")
        must(["tesseract", png, textonly, "-l", "eng", "-c", "textonly_pdf=1", "pdf"])
        underlay = os.path.join(scratch, "qpdf-underlay.pdf")
        must(["qpdf", single, "--underlay", textonly + ".pdf", "--", underlay])
        docs.append(("qpdf-underlay", underlay))
        if shutil.which("ocrmypdf"):
            # Turned pages: a page scanned sideways that --rotate-pages turns
            # upright, and a sideways picture that /Rotate 90 shows upright;
            # OCRmyPDF draws each text layer turned, its /BBox the unturned page.
            sideways = os.path.join(scratch, "page-sideways.png")
            Image.open(png).rotate(90, expand=True).save(sideways, dpi=(150, 150))
            scanned, shown = os.path.join(scratch, "sideways.pdf"), os.path.join(scratch, "rotate90.pdf")
            must(["img2pdf", sideways, "-o", scanned])
            must(["img2pdf", "--rotation=90", sideways, "-o", shown])
            both = os.path.join(scratch, "turned-in.pdf")
            must(["qpdf", "--empty", "--pages", scanned, shown, "--", both])
            turned = os.path.join(scratch, "ocrmypdf-turned.pdf")
            must(OCRMYPDF + ["--rotate-pages", "--rotate-pages-threshold", "5",
                  "--output-type", "pdf", both, turned])
            docs.append(("ocrmypdf-turned", turned))
        for name, invisible in (("reportlab-invisible", True), ("reportlab-under", False)):
            out = os.path.join(scratch, name + ".pdf")
            reportlab_page(out, png, invisible)
            docs.append((name, out))

        for name, keys, object_streams in ENCRYPTED:
            plain = dict(docs).get(name)
            if plain is None:
                continue
            out = os.path.join(scratch, "%s-%s-%s.pdf" % (name, keys.replace(" ", "").replace("--use-aes=", "aes"),
                                                          object_streams))
            must(["qpdf", "--allow-weak-crypto", "--object-streams=" + object_streams, "--encrypt", "", "owner"] +
                 keys.split() + ["--", plain, out])
            docs.append((os.path.basename(out)[:-4], out))
        for filter_name in ("LZWDecode", "RunLengthDecode"):
            out = os.path.join(scratch, "old-%s.pdf" % filter_name)
            old_filter_page(out, png, filter_name)
            docs.append(("old-" + filter_name, out))
        damaged = os.path.join(scratch, "damaged-content.pdf")
        old_filter_page(damaged, png, "RunLengthDecode", damaged=True)
        check.unread_content_warns("damaged-content", damaged)

        for name, src in docs:
            check.readable(name, src)
        check.readable("scan-without-ocr", scan,
                       expect_warning='Pages 1\u20132 of "%s" are pictures without text' % scan)
        check.nothing_mode_warns("tesseract", os.path.join(scratch, "tesseract.pdf"))
        check.nothing_mode_warns("tesseract-256-generate", os.path.join(scratch, "tesseract-256-generate.pdf"))
        check.untouched_without_ocr("scan-without-ocr", scan, 2, True)
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)
    if check.failures:
        print("%d failure(s)" % len(check.failures))
        return 1
    print("all scanned-page checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
